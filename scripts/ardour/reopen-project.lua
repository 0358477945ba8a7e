-- Run by scripts/try-ardour.sh in ardour7-lua: inserts Brandle (LV2) on a
-- track fed by the Dummy backend's sine, sets its controls, exports, saves,
-- and prints what Ardour's own controls read. With "reopen" as the first
-- argument it opens the saved session instead, reads the controls and exports again.
local dir, mode = arg[1], arg[2]
local uri = "https://quillfen.audio/plugins/brandle"

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)

local s
if mode == "reopen" then
	s = load_session (dir .. "/project", "project")
else
	s = create_session (dir .. "/project", "project", 48000)
	local fresh = s:new_audio_track (2, 2, nil, 1, "Fresh", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local probe = ARDOUR.LuaAPI.new_plugin (s, uri, ARDOUR.PluginType.LV2, "")
	fresh:add_processor_by_index (probe, 0, nil, true)
	for w = 0, 2 do
		print ("fresh insert", w, ARDOUR.LuaAPI.get_processor_param (probe, w, true))
	end
	fresh:set_active (false, nil)

	local t = s:new_audio_track (2, 2, nil, 1, "Brandle", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	local p = ARDOUR.LuaAPI.new_plugin (s, uri, ARDOUR.PluginType.LV2, "")
	t:add_processor_by_index (p, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (p, 0, 80)
	ARDOUR.LuaAPI.set_processor_param (p, 1, 50)
	ARDOUR.LuaAPI.set_processor_param (p, 2, 1)
end

local t = s:route_by_name ("Brandle")
local p = t:nth_plugin (0)
for w = 0, 2 do
	print ((mode or "first") .. " controls", w, ARDOUR.LuaAPI.get_processor_param (p, w, true))
end
print ("latency", p:signal_latency ())

-- Let the engine run, then export one second.
ARDOUR.LuaAPI.usleep (500000)
local e = s:simple_export ()
e:set_folder (dir)
e:set_name (mode == "reopen" and "after" or "before")
e:set_range (48000, 96000)
e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348")
print ("export", e:check_outputs (), e:run_export ())

s:save_state ("", false, false, false, false, false)
close_session ()
