io.stdout:setvbuf ("no")
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session ("/tmp/ardsess", "scan", 48000)
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
  if p.type == ARDOUR.PluginType.VST3 then
    print ("VST3:", p.name, "|", p.creator, "|", p.category, "|", p.unique_id)
  end
end
local tl = Session:new_audio_track (2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tl:front ()
local plug = ARDOUR.LuaAPI.new_plugin (Session, "Orlune", ARDOUR.PluginType.VST3, "")
print ("plugin isnil:", plug:isnil ())
if not plug:isnil () then
  track:add_processor_by_index (plug, 0, nil, true)
  local pi = plug:to_insert ():plugin (0)
  print ("loaded:", pi:name (), pi:maker (), "params:", pi:parameter_count ())
  for i = 0, pi:parameter_count () - 1 do
    print ("param", i, pi:parameter_label (i))
  end
end
close_session ()
