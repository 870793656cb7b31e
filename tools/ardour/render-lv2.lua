-- Renders the test signal through the installed Orlune LV2 in a headless Ardour session: a stereo
-- track holding [Orlune Test Signal] -> [Orlune], bounced up to the plug-in, so nothing of
-- Ardour's own (fader, panner, master bus) touches the result. Settings from the environment:
--   ORLUNE_SESSION  folder for the session (created)     ORLUNE_SECONDS  length of the bounce
--   ORLUNE_PRESET   an LV2 preset label, or empty for the plug-in's defaults
-- Prints "bounced:" and the bounced region's name; its files (one per channel) are the session's
-- only audio files, in interchange/*/audiofiles.
io.stdout:setvbuf ("no")
local folder = os.getenv ("ORLUNE_SESSION")
local seconds = tonumber (os.getenv ("ORLUNE_SECONDS") or "4")
local preset = os.getenv ("ORLUNE_PRESET") or ""

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (folder, "lv2", 48000)
assert (s, "could not create a session in " .. folder)

-- Nothing else may run the plug-in before the bounce: its modulation runs on through silence.
-- Stop the engine first; the bounce runs without it.
AudioEngine:stop (false)

local track = Session:new_audio_track (2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local signal = ARDOUR.LuaAPI.new_luaproc (Session, "Orlune Test Signal")
assert (not signal:isnil (), "Orlune Test Signal not found (XDG_CONFIG_HOME/ardour7/scripts)")
local plug = ARDOUR.LuaAPI.new_plugin (Session, "urn:veskwood:orlune", ARDOUR.PluginType.LV2, preset)
assert (not plug:isnil (), "the Orlune LV2 was not found (is it in ~/.lv2?)")
track:add_processor_by_index (signal, 0, nil, true)
track:add_processor_by_index (plug, 1, nil, true)

local pi = plug:to_insert ():plugin (0)
print ("loaded:", pi:name (), pi:maker (), pi:unique_id ())
if preset ~= "" then
  local pr = pi:last_preset ()
  print ("preset:", pr.label, pr.uri)
end

ARDOUR.LuaAPI.set_processor_param (signal, 0, 1)

local length = math.floor (seconds * Session:nominal_sample_rate ())
-- Up to and including the plug-in: the fader after it ramps its gain up from silence at the start.
local region = track:bounce_range (0, length, ARDOUR.InterThreadInfo (), plug, true, "orlune-lv2", false)
assert (not region:isnil (), "the bounce failed")
local audio = region:to_audioregion ()
print ("bounced:", audio:name (), audio:n_channels (), "channels")
Session:save_state ("", false, false, false, false, false)
close_session ()
