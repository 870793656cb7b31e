ardour {
  ["type"] = "dsp",
  name = "Orlune Test Signal",
  category = "Utility",
  license = "MIT",
  author = "Veskwood",
  description = [[Replaces the input with a fixed stereo test signal: 0.5 s of white noise at -12 dBFS
from a 32-bit linear congruential generator (seed 12345, left and right samples interleaved), then
silence. tools/ardour/signal.py writes the same signal as a WAV file.]]
}

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

-- Silence, and the generator held at its start, until Play is set: Ardour runs a track's
-- processors before a bounce, and the bounce must see the signal from its first sample.
function dsp_params ()
  return { { ["type"] = "input", name = "Play", min = 0, max = 1, default = 0, toggled = true } }
end

local seed = 12345
local position = 0
local burst = 0

function dsp_init (rate) burst = math.floor (rate / 2) end

local function next_sample ()
  seed = (seed * 1664525 + 1013904223) & 0xffffffff
  return 0.25 * ((seed >> 8) / 16777216.0 * 2.0 - 1.0)
end

function dsp_run (ins, outs, n_samples)
  local left, right = outs[1]:array (), outs[2]:array ()
  if CtrlPorts:array ()[1] < 0.5 then
    seed, position = 12345, 0
  end
  local playing = CtrlPorts:array ()[1] >= 0.5
  for i = 1, n_samples do
    if playing and position < burst then
      left[i] = next_sample ()
      right[i] = next_sample ()
    else
      left[i] = 0
      right[i] = 0
    end
    position = position + 1
  end
end
