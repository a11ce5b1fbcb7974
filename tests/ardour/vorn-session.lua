-- Drives Ardour headless (ardour7-lua) through the steps the Ardour tests need:
--
--   ardour7-lua vorn-session.lua SESSION_DIR OUT_DIR STEP...
--
-- Steps, in the order given, in one process:
--   new:RATE:INPUT_WAV:FRAMES  a new session at RATE with one stereo track "Snare" playing the
--                              stereo INPUT_WAV (FRAMES long) from the session's start
--   open                       the session saved in SESSION_DIR
--   vorn:AMOUNT                a new instance of Vorn replaces the track's one, at AMOUNT
--   automate:LANE              the same with the amount automated along LANE ("seconds:amount,...",
--                              straight lines between the points)
--   expect:AMOUNT              the track holds exactly one Vorn, at AMOUNT
--   save                       the session is saved
--   export:NAME                the session is exported to OUT_DIR/NAME.wav; the last step
--
-- Ardour 7.3 exports only once per process, and now and then corrupts its heap in or after an
-- export: the export comes last, so that everything else (a save above all) is done before it.
-- Progress lines are written unbuffered, so that a log cut short by a crash ends where the
-- crash happened: "latency N" reports what Ardour learned of the plug-in, "exported PATH" a
-- finished export, "steps done" that every step is done (what follows only closes the session).
-- Any error stops the script with a message and a non-zero exit status.

io.stdout:setvbuf ("no")

local session_dir, out_dir = arg[1], arg[2]
local session_name = "vorn"
local track_name = "Snare"
local export_preset = "a43e7077-be72-490f-b909-88bf81f075a0" -- Vorn float WAV
local frames = nil
local exported = false

local function fail (message)
	error (message, 0)
end

local function split (text, separator)
	local fields = {}
	for field in string.gmatch (text, "([^" .. separator .. "]+)") do
		fields[#fields + 1] = field
	end
	return fields
end

local function read_file (path)
	local file = io.open (path, "r") or fail ("cannot read " .. path)
	local text = file:read ("a")
	file:close ()
	return text
end

local function write_file (path, text)
	local file = io.open (path, "w") or fail ("cannot write " .. path)
	file:write (text)
	file:close ()
end

local function save ()
	-- snapshot name, pending, switch to snapshot, template, for archive, only used assets
	if Session:save_state ("", false, false, false, false, false) ~= 0 then
		fail ("the session could not be saved")
	end
end

local function track ()
	local route = Session:route_by_name (track_name)
	if route:isnil () or route:to_track ():isnil () then
		fail ("the session has no track " .. track_name)
	end
	return route
end

-- Ardour connects a new track to the master bus later, on another thread: connect the two
-- explicitly and check, or the export may be silent.
local function connect_to_master (route)
	local master = Session:master_out ()
	local outputs, inputs = route:output (), master:input ()
	for c = 0, 1 do
		local from = outputs:audio (c):name ()
		local to = inputs:audio (c):name ()
		outputs:audio (c):connect (to)
		if not outputs:audio (c):connected_to (to) then
			fail (from .. " is not connected to " .. to)
		end
	end
end

-- Ardour has no import without its editor: the session file gets one source per channel of the
-- WAV and one region holding both, at the start, with no fades, at unity gain.
local function place_region (input_wav, rate)
	local path = session_dir .. "/" .. session_name .. ".ardour"
	local xml = read_file (path)
	local ticks = frames * 282240000 // rate -- Ardour's audio time: 282240000 ticks per second
	local sources = string.format ([[<Sources>
    <Source name="%s" type="audio" flags="" id="900001" captured-for="" channel="0" origin="%s" gain="1"/>
    <Source name="%s" type="audio" flags="" id="900002" captured-for="" channel="1" origin="%s" gain="1"/>
  </Sources>]], input_wav, input_wav, input_wav, input_wav)
	local region = string.format ([[<Region name="snare" position="a0" length="a%d@a0" start="a0" sync-position="a0" ]] ..
		[[muted="0" opaque="1" locked="0" automatic="0" whole-file="0" import="0" external="0" hidden="0" ]] ..
		[[position-locked="0" valid-transients="0" layering-index="0" scale-amplitude="1" envelope-active="0" ]] ..
		[[default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" id="900003" type="audio" ]] ..
		[[channels="2" source-0="900001" source-1="900002" master-source-0="900001" master-source-1="900002"/>]], ticks)

	local replaced
	xml, replaced = string.gsub (xml, "<Sources/>", function () return sources end, 1)
	if replaced ~= 1 then fail ("the new session file has no empty <Sources/>") end
	xml, replaced = string.gsub (xml, "(<Playlist [^>]-)/>",
		function (playlist) return playlist .. ">\n      " .. region .. "\n    </Playlist>" end, 1)
	if replaced ~= 1 then fail ("the new session file has no empty playlist") end
	write_file (path, xml)
end

local function first (list)
	for item in list:iter () do return item end
end

local function check_region ()
	local regions = track ():to_track ():playlist ():region_list ()
	if regions:size () ~= 1 then
		fail ("the track holds " .. regions:size () .. " regions, expected 1")
	end
	local region = first (regions)
	if region:position ():samples () ~= 0 or region:length ():samples () ~= frames then
		fail (string.format ("the region is at %d, %d frames long; expected 0 and %d",
			region:position ():samples (), region:length ():samples (), frames))
	end
end

local function new_session (rate, input_wav, length)
	frames = length
	if not create_session (session_dir, session_name, rate) then
		fail ("cannot create a session in " .. session_dir)
	end
	local function add_track ()
		local tracks = Session:new_audio_track (2, 2, nil, 1, track_name, -1, ARDOUR.TrackMode.Normal, true)
		if tracks:size () ~= 1 then fail ("cannot create the track") end
	end
	add_track ()
	connect_to_master (track ())
	save ()
	-- Nothing of the closed session may outlive it on the Lua side.
	collectgarbage ()
	close_session ()

	place_region (input_wav, rate)

	if not load_session (session_dir, session_name) then
		fail ("cannot load the session with its region")
	end
	check_region ()
	if Session:nominal_sample_rate () ~= rate then
		fail ("the session runs at " .. Session:nominal_sample_rate () .. " Hz, expected " .. rate)
	end
	connect_to_master (track ())
end

local function open_session ()
	if not load_session (session_dir, session_name) then
		fail ("cannot load the session in " .. session_dir)
	end
	local regions = track ():to_track ():playlist ():region_list ()
	if regions:size () ~= 1 then fail ("the reloaded track holds " .. regions:size () .. " regions") end
	frames = first (regions):length ():samples ()
end

local function vorn_processors ()
	local found = {}
	local route = track ()
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () == "Vorn" then found[#found + 1] = proc end
		i = i + 1
	end
	return found
end

local function insert_vorn ()
	local route = track ()
	for _, proc in ipairs (vorn_processors ()) do
		if route:remove_processor (proc, nil, true) ~= 0 then fail ("cannot remove the previous Vorn") end
	end
	-- Ardour only reads the VST3 scan cache; nil here means Vorn is not in it.
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Vorn", ARDOUR.PluginType.VST3, "")
	if proc:isnil () then fail ("Ardour does not know Vorn (VST3): is it in the scan cache?") end
	if route:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert Vorn on the track") end
	return proc
end

-- Ardour shows the parameter as the plug-in's normalised value, 0 to 1.
local function set_amount (proc, amount)
	if not ARDOUR.LuaAPI.set_processor_param (proc, 0, amount / 100) then
		fail ("cannot set the amount to " .. amount)
	end
	ARDOUR.LuaAPI.wait_for_process_callback (1, 1)
end

local function report_latency (proc)
	print (string.format ("latency %d", proc:signal_latency ()))
end

local function export (name)
	local route = track ()
	local ports = route:output ()
	for c = 0, 1 do
		if not ports:audio (c):connected_to (Session:master_out ():input ():audio (c):name ()) then
			fail ("the track is not connected to the master bus")
		end
	end
	ARDOUR.LuaAPI.wait_for_process_callback (2, 1)

	if not name or not frames then fail ("an export needs a name and a session") end
	local path = out_dir .. "/" .. name .. ".wav"
	os.remove (path)
	-- Ardour 7.3 exports once per process (run_steps stops any step after it): a second export
	-- with the same exporter writes an empty file, one with a new exporter corrupts the heap.
	exported = true
	local exporter = Session:simple_export ()
	-- An unknown preset falls back to Ardour's first one (16-bit, dithered) and answers false.
	if not exporter:set_preset (export_preset) then fail ("the export preset is missing") end
	exporter:set_folder (out_dir)
	exporter:set_name (name)
	exporter:set_range (0, frames)
	if not exporter:check_outputs () then fail ("the export has no outputs") end
	if not exporter:run_export () then fail ("the export of " .. name .. " failed") end
	if not io.open (path, "r") then fail ("the export did not write " .. path) end
	print ("exported " .. path)
end

local function vorn (amount)
	local proc = insert_vorn ()
	set_amount (proc, amount)
	report_latency (proc)
end

local function automate (lane_text)
	local proc = insert_vorn ()
	local lane = {}
	for _, point in ipairs (split (lane_text, ",")) do
		local fields = split (point, ":")
		lane[#lane + 1] = { tonumber (fields[1]), tonumber (fields[2]) }
	end

	local list, control_list, descriptor = ARDOUR.LuaAPI.plugin_automation (proc, 0)
	if list:isnil () then fail ("Vorn's parameter has no automation lane") end
	control_list:clear_list ()
	local rate = Session:nominal_sample_rate ()
	for _, point in ipairs (lane) do
		local when = Temporal.timepos_t (math.floor (point[1] * rate + 0.5))
		control_list:add (when, descriptor.lower + point[2] / 100 * (descriptor.upper - descriptor.lower), false, false)
	end
	if control_list:size () ~= #lane then
		fail ("the lane holds " .. control_list:size () .. " points, expected " .. #lane)
	end
	local control = proc:to_insert ():to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
	if control:isnil () then fail ("Vorn's parameter has no automation control") end
	control:set_automation_state (ARDOUR.AutoState.Play)
	if control:automation_state () ~= ARDOUR.AutoState.Play then fail ("the lane does not play") end
	report_latency (proc)
end

local function expect (amount)
	local found = vorn_processors ()
	if #found ~= 1 then fail ("the track holds " .. #found .. " instances of Vorn, expected 1") end
	local value = ARDOUR.LuaAPI.get_processor_param (found[1], 0, true)
	print (string.format ("amount read back %.6f", value * 100))
	if math.abs (value * 100 - amount) > 1e-4 then
		fail (string.format ("the amount reads %.6f, expected %g", value * 100, amount))
	end
	report_latency (found[1])
end

local function run_steps ()
	for i = 3, #arg do
		local fields = split (arg[i], ":")
		local step = fields[1]
		if exported then
			fail ("the export must be the last step, " .. arg[i] .. " follows it")
		elseif step == "new" then
			new_session (tonumber (fields[2]), fields[3], tonumber (fields[4]))
		elseif step == "open" then
			open_session ()
		elseif step == "vorn" then
			vorn (tonumber (fields[2]))
		elseif step == "automate" then
			automate (string.sub (arg[i], #"automate:" + 1))
		elseif step == "expect" then
			expect (tonumber (fields[2]))
		elseif step == "save" then
			save ()
		elseif step == "export" then
			export (fields[2])
		else
			fail ("unknown step " .. arg[i])
		end
	end
end

-- An error with a session open would leave the process waiting: close it and leave.
local ok, message = pcall (run_steps)
if ok then print ("steps done") end
-- The exporter is left for Ardour to collect while it destroys the session. An export often
-- leaves Ardour's heap corrupted; collected here instead, the exporter aborted there about as
-- often, and now and then left the file it wrote unreadable.
pcall (close_session)
if not ok then
	print ("FAIL " .. tostring (message))
	os.exit (1)
end
print ("closed")
