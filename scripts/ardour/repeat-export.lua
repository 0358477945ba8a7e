-- Run by scripts/try-ardour.sh in ardour7-lua. "create": a session with one
-- track holding two seconds recorded from the Dummy backend's sine, played
-- from disk (silence while stopped) through Brandle at 70 / 100 / Medium, in
-- the format given (LV2, or VST3 where Ardour has indexed it). "export": opens
-- it and exports the same second once per name given, as float WAV without
-- dither (the preset try-ardour.sh installs), letting the engine run a
-- while, stopped, before each.
local dir, mode, kind = arg[1], arg[2], arg[3]
local floatWav = "3c1e9d52-6a0f-4d8e-9b7a-2f5d1c0e8a41"
local ids = { LV2 = "https://quillfen.audio/plugins/brandle", VST3 = "ABCDEF019182FAEB516C666E4272646C" }

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave")
AudioEngine:set_sample_rate (48000)
AudioEngine:start (false)

local any = PBD.GroupControlDisposition.NoGroup
if mode == "create" then
	local s = create_session (dir .. "/project", "project", 48000)
	local t = s:new_audio_track (2, 2, nil, 1, "Brandle", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	t:rec_enable_control ():set_value (1, any)
	s:maybe_enable_record (false)
	s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (2500000)
	s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (500000)
	t:rec_enable_control ():set_value (0, any)
	s:disable_record (false, false)
	t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, any)
	local p = ARDOUR.LuaAPI.new_plugin (s, ids[kind], ARDOUR.PluginType[kind], "")
	print ("plugin", kind, not p:isnil ())
	t:add_processor_by_index (p, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (p, 0, 70)
	ARDOUR.LuaAPI.set_processor_param (p, 1, 100)
	ARDOUR.LuaAPI.set_processor_param (p, 2, 1)
	s:save_state ("", false, false, false, false, false)
	close_session ()
else
	local s = load_session (dir .. "/project", "project")
	for i = 4, #arg do
		ARDOUR.LuaAPI.usleep (300000 * (i - 3))
		local e = s:simple_export ()
		e:set_folder (dir)
		e:set_name (arg[i])
		e:set_range (24000, 72000)
		e:set_preset (floatWav)
		print ("export", arg[i], e:check_outputs (), e:run_export ())
	end
	close_session ()
end
