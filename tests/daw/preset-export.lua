-- A preset chosen while Ardour's engine plays through the LV2 on the master bus, then a session
-- export and the session closed:
--   ardour7-lua preset-export.lua SESSION_DIR PRESET_LABEL
-- The track monitors the dummy backend's pink noise for half a second (its gain automation closes
-- after that), so the export (SESSION_DIR/export) holds the reverb's tail. Prints "DAW: exported",
-- "DAW: closed" once the session is closed, and "DAW: FAIL ..." for each fault.
local dir, presetLabel = arg[1], arg[2]
local LV2_URI = "https://fallowcrest.example/plugins/vorlanthus2000"
local failed = false

local function check(condition, message)
  if not condition then
    failed = true
    print("DAW: FAIL " .. message)
  end
  return condition
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Pink Noise")
assert(create_session(dir, "preset-export", 48000), "cannot create the session")

local track = Session:new_audio_track(2, 2, nil, 1, "Noise", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local gain = track:amp():gain_control()
local automation = gain:alist()
automation:add(Temporal.timepos_t(0), 1, false, true)
automation:add(Temporal.timepos_t(24000), 1, false, true)
automation:add(Temporal.timepos_t(24048), 0, false, true)
gain:set_automation_state(ARDOUR.AutoState.Play)

local proc = ARDOUR.LuaAPI.new_plugin(Session, LV2_URI, ARDOUR.PluginType.LV2, "")
if check(not proc:isnil(), "Ardour does not find the LV2") then
  -- The engine runs from here on: the preset is applied while the plug-in plays.
  check(Session:master_out():add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in")
  local plug = proc:to_insert():plugin(0)
  local preset = plug:preset_by_label(presetLabel)
  if check(preset ~= nil, "no preset " .. presetLabel) then
    check(plug:load_preset(preset), "cannot load the preset " .. presetLabel)
    print("DAW: preset " .. plug:last_preset().label)
  end
  check(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")

  local export = Session:simple_export()
  export:set_range(0, 48000 * 4)
  export:set_folder(dir .. "/export")
  export:set_name("preset-export")
  export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348") -- a WAV file at the session's rate
  check(export:run_export(), "the export failed")
  print("DAW: exported")
end

close_session()
print("DAW: closed")
if not failed then print("DAW: ok") end
