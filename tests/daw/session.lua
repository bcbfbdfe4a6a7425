-- Drives Vorlanthus 2000 inside Ardour through its Lua session tool.
--   ardour7-lua session.lua create SESSION_DIR   new session: plug-in on a stereo track, program and
--                                                 parameter set, a take recorded, saved
--   ardour7-lua session.lua verify SESSION_DIR   reload: the same program and parameter values, then
--                                                 the take bounced through the plug-in
-- Environment: VORLANTHUS_TAKE_SECONDS (length of the take), VORLANTHUS_BOUNCE ("1": bounce in
-- verify), VORLANTHUS_STATE_SAVED ("0" when the plug-in's saved state carries no parameters yet),
-- VORLANTHUS_FORMAT ("VST3", the default, or "LV2"). Both formats show the seventeen parameters as
-- the plug-in's controls: normalised for the VST3, plain values for the LV2's control ports.
-- Prints "DAW: ok <mode>" when every check passed; "DAW: FAIL ..." lines otherwise.
local mode, dir = arg[1], arg[2]
local name = "vorlanthus"
local failures = 0

local function check(condition, message)
  if not condition then
    failures = failures + 1
    print("DAW: FAIL " .. message)
  end
  return condition
end

local format = os.getenv("VORLANTHUS_FORMAT") or "VST3"
local LV2_URI = "https://fallowcrest.example/plugins/vorlanthus2000"

local function near(a, b) return a ~= nil and math.abs(a - b) < 1e-4 end

-- The plug-in reports changes back to the host asynchronously: wait for a value to arrive.
local function settles(proc, index, wanted)
  for _ = 1, 50 do
    if near(ARDOUR.LuaAPI.get_processor_param(proc, index), wanted) then return true end
    sleep(0.1)
  end
  return false
end

-- Settings the test applies and expects back: program 6.0 "Inverse Room" (size 20 and reverb time
-- 0.5 s), then "Pre-Delay" 100 ms and "Output Mix" 7.5 of 10, as the host holds them: normalised for
-- the VST3, plain for the LV2.
local function hostValue(plain, normalised) return format == "LV2" and plain or normalised end
local PROGRAM = "6.0 Inverse Room"
local SIZE_NORMALISED = hostValue(20, (20 - 1) / 98)
local SIZE_DEFAULT = hostValue(53, (53 - 1) / 98)
local PREDELAY_EDITED = hostValue(100, 100 / 999)
local OUTMIX_NORMALISED = hostValue(7.5, 0.75)

-- More tracks, not bounced: a program chosen, then a voicing control and a level edited; a reload
-- must bring back the edits, whatever order the host restores the program, the controls and the
-- plug-in's state in. The program's own size tells that its values have reached the host.
local RECALLS = {
  {track = "Recall 1.0", program = "1.0 Concert Hall", size = hostValue(53, 52 / 98),
   edits = {{"Size", hostValue(30, 29 / 98)}, {"Out Level L", hostValue(-6, 14 / 26)}}},
  {track = "Recall 4.8", program = "4.8 Infinite", size = hostValue(40, 39 / 98),
   edits = {{"Diffusion", hostValue(0, 0)}, {"Input Level", hostValue(7.5, 0.75)}}},
}

AudioEngine:set_backend("None (Dummy)", "", "")

if mode == "create" then
  assert(create_session(dir, name, 48000), "cannot create the session")
else
  assert(load_session(dir, name), "cannot load the session")
end

-- Find the plug-in: a new instance on a new stereo track, or the reloaded one.
local track, proc
if mode == "create" then
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Reverb", ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true, false)
  track = tracks:front()
  check(track ~= nil and not track:isnil(), "no stereo track")
  if format == "LV2" then
    proc = ARDOUR.LuaAPI.new_plugin(Session, LV2_URI, ARDOUR.PluginType.LV2, "")
  else
    proc = ARDOUR.LuaAPI.new_plugin(Session, "Vorlanthus 2000", ARDOUR.PluginType.VST3, "")
  end
  if check(proc ~= nil and not proc:isnil(), "Ardour does not find the " .. format .. " plug-in Vorlanthus 2000") then
    check(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in to the track")
  end
else
  track = Session:route_by_name("Reverb")
  check(track ~= nil and not track:isnil(), "the track is gone after reloading")
  if track and not track:isnil() then
    local i = 0
    repeat
      proc = track:nth_plugin(i)
      i = i + 1
    until proc:isnil() or proc:display_name():find("Vorlanthus")
    check(not proc:isnil(), "the plug-in is gone after reloading")
  end
end
if proc == nil or proc:isnil() then
  print("DAW: FAIL no plug-in, stopping")
  close_session()
  return
end

local insert = proc:to_insert()
check(not insert:isnil(), "the processor is not a plug-in insert")
local plug = insert:plugin(0)
check(not plug:isnil(), "the insert has no plug-in")
print(string.format("DAW: %s plug-in %s by %s, %s inputs / %s outputs", format, plug:name(), plug:maker(),
                    insert:input_streams():n_audio(), insert:output_streams():n_audio()))
check(plug:name() == "Vorlanthus 2000" and plug:maker() == "Fallowcrest", "wrong plug-in name or vendor")
check(insert:input_streams():n_audio() == 2 and insert:output_streams():n_audio() == 2, "not stereo in and out")

-- The category the host files the plug-in under in its plug-in list.
if mode == "create" and format == "LV2" then
  local category
  for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.unique_id == LV2_URI then category = info.category end
  end
  print("DAW: LV2 category " .. tostring(category))
  -- The LV2 class's label, "Reverb Plugin"; a plug-in of no known class is filed under "Plugin".
  check(category ~= nil and category:find("^Reverb") ~= nil,
        "the LV2 is filed under " .. tostring(category) .. ", not Reverb")
end

-- Parameters, as the host lists them (control inputs, normalised by VST3).
local controls = {}
local index = 0
for i = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_input(i) and plug:parameter_is_control(i) then
    local label = plug:parameter_label(i)
    controls[label] = index
    print(string.format("DAW: parameter %2d %-28s %.6f", index, label, ARDOUR.LuaAPI.get_processor_param(proc, index)))
    index = index + 1
  end
end
for _, expected in ipairs({"Pre-Delay", "Reverb Time", "Size", "Pre-Echoes", "Diffusion", "RT Contour Low (100 Hz)",
                           "RT Contour High (10 kHz)", "Rolloff", "Input Mix", "Input Level", "Output Mix",
                           "Out Level L", "Out Level R", "Input Mute (footswitch)", "Reverb Time Pedal",
                           "Program Step (footswitch)", "Power"}) do
  check(controls[expected] ~= nil, "parameter missing: " .. expected)
end

-- Each choice with all three of its labels, as the host lists them (the LV2's own labels; the VST3
-- shows the plug-in's texts).
if mode == "create" and format == "LV2" then
  for _, name in ipairs({"Diffusion", "RT Contour Low (100 Hz)", "RT Contour High (10 kHz)", "Rolloff", "Input Mix"}) do
    for i = 0, plug:parameter_count() - 1 do
      if plug:parameter_label(i) == name then
        local _, described = plug:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
        local labels = {}
        for label, value in pairs(ARDOUR.LuaAPI.desc_scale_points(described[2])) do
          labels[#labels + 1] = string.format("%s=%g", label, value)
        end
        table.sort(labels)
        print(string.format("DAW: choices of %s: %s", name, table.concat(labels, " ")))
        check(#labels == 3, string.format("%s lists %d of its 3 choices", name, #labels))
      end
    end
  end
end

-- The sixty programs, as the host's preset list.
local programs = 0
for i = 0, 99 do
  local uri = format == "LV2" and string.format("%s:preset%02d", LV2_URI, i + 1)
              or string.format("VST3-P:%s:%04d", plug:unique_id(), i)
  local preset = plug:preset_by_uri(uri)
  if preset == nil or preset.label == "" then break end
  programs = programs + 1
  print(string.format("DAW: program %2d %s", i, preset.label))
  if i == 0 then check(preset.label == "1.0 Concert Hall", "program 0 is " .. preset.label) end
  if i == 38 then check(preset.label == "4.8 Infinite", "program 38 is " .. preset.label) end
  if i == 59 then check(preset.label == "6.9 Swell", "program 59 is " .. preset.label) end
end
print("DAW: programs " .. programs)
check(programs == 60, "expected 60 programs, found " .. programs)

local size, predelay, outmix = controls["Size"], controls["Pre-Delay"], controls["Output Mix"]

-- Now and then the host does not hear back the values a program change set (the plug-in then
-- reports them from its message thread, apparently without the event loop ardour7-lua lacks):
-- select another program and this one again, a few times at most.
local function selectProgram(aProc, aPlug, label, programSize)
  local preset = aPlug:preset_by_label(label)
  local other = aPlug:preset_by_label(label == "2.0 Plate A" and "1.0 Concert Hall" or "2.0 Plate A")
  local selected = false
  for attempt = 1, 4 do
    if attempt > 1 then
      print("DAW: note: the host did not see the program's values, selecting it again")
      aPlug:load_preset(other)
      sleep(0.5)
    end
    check(preset ~= nil and aPlug:load_preset(preset), "cannot select the program " .. label)
    selected = settles(aProc, size, programSize)
    if selected then break end
  end
  check(selected, label .. " did not set Size: " .. ARDOUR.LuaAPI.get_processor_param(aProc, size))
end

-- Through the automation control, as a fader move would, so the session records it.
local function edit(aProc, aPlug, label, value)
  local control = aProc:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, (aPlug:nth_parameter(controls[label]))), false)
  if check(control ~= nil and not control:isnil(), "no automation control for " .. label) then
    control:set_value(value, PBD.GroupControlDisposition.NoGroup)
  end
  check(settles(aProc, controls[label], value), label .. " was not set")
end

-- The track's plug-in after reloading.
local function reloadedPlugin(trackName)
  local aTrack = Session:route_by_name(trackName)
  if not check(aTrack ~= nil and not aTrack:isnil(), "the track " .. trackName .. " is gone after reloading") then
    return nil
  end
  local aProc = aTrack:nth_plugin(0)
  if not check(not aProc:isnil(), "the plug-in of " .. trackName .. " is gone after reloading") then return nil end
  return aProc
end

if mode == "create" then
  selectProgram(proc, plug, PROGRAM, SIZE_NORMALISED)
  edit(proc, plug, "Pre-Delay", PREDELAY_EDITED)
  edit(proc, plug, "Output Mix", OUTMIX_NORMALISED)
  check(near(ARDOUR.LuaAPI.get_processor_param(proc, size), SIZE_NORMALISED), "Size changed with the edits")

  for _, recall in ipairs(RECALLS) do
    local aTrack = Session:new_audio_track(2, 2, nil, 1, recall.track, ARDOUR.PresentationInfo.max_order,
                                           ARDOUR.TrackMode.Normal, true, false):front()
    local aProc = format == "LV2" and ARDOUR.LuaAPI.new_plugin(Session, LV2_URI, ARDOUR.PluginType.LV2, "")
                  or ARDOUR.LuaAPI.new_plugin(Session, "Vorlanthus 2000", ARDOUR.PluginType.VST3, "")
    if check(not aProc:isnil() and aTrack:add_processor_by_index(aProc, 0, nil, true) == 0,
             "cannot add the plug-in to " .. recall.track) then
      local aPlug = aProc:to_insert():plugin(0)
      selectProgram(aProc, aPlug, recall.program, recall.size)
      for _, e in ipairs(recall.edits) do edit(aProc, aPlug, e[1], e[2]) end
    end
  end
end

if mode == "create" then
  -- A take from the dummy backend: its files are replaced by the test signal before the bounce.
  local seconds = tonumber(os.getenv("VORLANTHUS_TAKE_SECONDS") or "3")
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(seconds)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  sleep(1)
  Session:disable_record(false, true)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  local regions = 0
  for region in track:playlist():region_list():iter() do
    regions = regions + 1
    print(string.format("DAW: take %d %d", region:position():samples(), region:length():samples()))
  end
  check(regions == 1, "expected one recorded region, found " .. regions)

  check(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
else
  -- Let the first blocks run: what the plug-in reports to the host with them counts too.
  sleep(1)
  local sizeNow = ARDOUR.LuaAPI.get_processor_param(proc, size)
  local predelayNow = ARDOUR.LuaAPI.get_processor_param(proc, predelay)
  local outmixNow = ARDOUR.LuaAPI.get_processor_param(proc, outmix)
  print(string.format("DAW: reloaded Size %.6f, Output Mix %.6f, last program %s", sizeNow, outmixNow,
                      plug:last_preset().label))
  check(near(sizeNow, SIZE_NORMALISED), "Size after reloading: " .. sizeNow)
  check(near(predelayNow, PREDELAY_EDITED), "Pre-Delay after reloading: " .. predelayNow)
  for _, recall in ipairs(RECALLS) do
    local aProc = reloadedPlugin(recall.track)
    if aProc then
      local aPlug = aProc:to_insert():plugin(0)
      check(aPlug:last_preset().label == recall.program,
            recall.track .. ": program after reloading: " .. aPlug:last_preset().label)
      for _, e in ipairs(recall.edits) do
        local now = ARDOUR.LuaAPI.get_processor_param(aProc, controls[e[1]])
        print(string.format("DAW: %s reloaded %s %.6f", recall.track, e[1], now))
        check(near(now, e[2]), string.format("%s: %s after reloading: %.6f, not %.6f", recall.track, e[1], now, e[2]))
      end
    end
  end
  check(plug:last_preset().label == PROGRAM, "program after reloading: " .. plug:last_preset().label)
  local outmixControl = proc:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, (plug:nth_parameter(outmix))), false)
  if os.getenv("VORLANTHUS_STATE_SAVED") == "0" then
    -- Until the plug-in saves its parameters the host cannot restore them; set the value again so
    -- the bounce still compares like with like.
    print("DAW: SKIP Output Mix reload check: the plug-in saves no parameters in its state yet")
    outmixControl:set_value(OUTMIX_NORMALISED, PBD.GroupControlDisposition.NoGroup)
    check(settles(proc, outmix, OUTMIX_NORMALISED), "Output Mix was not set again")
    sleep(0.2) -- let the plug-in's level ramps settle before the bounce
  else
    check(near(outmixNow, OUTMIX_NORMALISED), "Output Mix after reloading: " .. outmixNow)
  end
end

if mode == "verify" then
  -- Bounce the take through the plug-in.
  if os.getenv("VORLANTHUS_BOUNCE") == "1" then
    local first, last = nil, 0
    for region in track:to_track():playlist():region_list():iter() do
      first = first and math.min(first, region:position():samples()) or region:position():samples()
      last = math.max(last, region:position():samples() + region:length():samples())
    end
    if check(first ~= nil, "the take is gone after reloading") then
      -- The track renders its own range through its processors, as "bounce with processing".
      local region = track:to_track():bounce_range(first, last, ARDOUR.InterThreadInfo(),
                                                   track:main_outs(), false, "bounce", false)
      if check(region ~= nil and not region:isnil(), "the bounce made no region") then
        for i = 0, 1 do
          local source = region:source(i)
          if check(source ~= nil and not source:isnil(), "the bounce has no channel " .. i) then
            print("DAW: bounce file " .. source:to_filesource():path())
          end
        end
      end
      print(string.format("DAW: bounced %d to %d", first, last))
    end
  end
end

close_session()
if failures == 0 then print("DAW: ok " .. mode) end
