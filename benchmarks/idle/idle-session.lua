-- An idle Ardour session for benchmarks/idle/idle-cpu.sh: a new session on the Dummy backend with a
-- stereo track, the plug-in asked for on it (or none), transport rolling over silence; "ready" is
-- printed once it rolls, then it holds for VORLANTHUS_IDLE_HOLD seconds.
--   ardour7-lua idle-session.lua SESSION_DIR none|LV2 URI|VST3 NAME
local dir, format, name = arg[1], arg[2], arg[3]

AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(dir, "idle", 48000), "cannot create the session")
local track = Session:new_audio_track(2, 2, nil, 1, "Track", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true, false):front()
assert(track ~= nil and not track:isnil(), "no stereo track")
if format ~= "none" then
  local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local proc = ARDOUR.LuaAPI.new_plugin(Session, name, kind, "")
  assert(not proc:isnil(), "no plug-in " .. name)
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add the plug-in")
end
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
sleep(1)
print("ready")
pcall(function() io.stdout:flush() end)
sleep(tonumber(os.getenv("VORLANTHUS_IDLE_HOLD") or "25"))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep(0.5)
close_session()
