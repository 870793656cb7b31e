"""The standalone app on a display with no audio device: it starts, shows its editor (a screenshot
is kept as a test artifact), says which audio it got and quits cleanly on Ctrl+C, from a fresh home
and from one whose settings file is corrupt (one it cannot read safely is set aside, and a
termination signal quits it as cleanly); with an ALSA device it plays through ALSA, with a
private JACK server through JACK, and a JACK server that does not answer neither hangs it nor is
used. Run inside xvfb-run (DISPLAY set)."""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import alive, children_named, colours_in, jack_server, wait_for, window_box, windows_named  # noqa: E402

APP = os.environ["ORLUNE_STANDALONE"]
ARTIFACTS = os.environ.get("ORLUNE_ARTIFACTS", tempfile.gettempdir())


class StandaloneApp(unittest.TestCase):
    CASES = {
        "fresh-home": None,
        "corrupt-settings": '<?xml version="1.0"?>\n<PROPERTIES><VALUE name="filterState" val="12.not base64"/>'
                            '<VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;nonsense'
                            '&quot;"/></PROPERTIES',
    }

    def test_starts_shows_its_editor_and_quits_cleanly(self):
        for case, settings in self.CASES.items():
            with self.subTest(case=case), tempfile.TemporaryDirectory() as home:
                self.run_once(case, home, settings)

    # Settings files the framework could not read safely: each is set aside (kept for the user) and
    # the app starts afresh, says so in one line, and quits on a termination signal keeping its state.
    UNREADABLE = {
        "negative-state-size": '<?xml version="1.0"?>\n<PROPERTIES><VALUE name="filterState" val="-1.VC2!VC2!"/>'
                               '</PROPERTIES>\n',
        "deep-nesting": "<PROPERTIES>" + "<VALUE>" * 100000 + "</PROPERTIES>",
        "escaped-characters": '<PROPERTIES><VALUE name="x" val="' + "&amp;" * 300000 + '"/></PROPERTIES>',
        "fifo": None,
    }

    def test_sets_aside_settings_it_cannot_read_and_starts_afresh(self):
        for case, settings in self.UNREADABLE.items():
            with self.subTest(case=case), tempfile.TemporaryDirectory() as home:
                settings_file = os.path.join(home, ".config", "Orlune.settings")
                os.makedirs(os.path.dirname(settings_file))
                if settings is None:
                    os.mkfifo(settings_file)
                else:
                    with open(settings_file, "w") as f:
                        f.write(settings)
                message = self.run_once(case, home, None, quit_signal=signal.SIGTERM)
                kept = settings_file + ".damaged"
                self.assertIn(f"the settings file {settings_file} ", message)
                self.assertIn(f"; kept as {kept}, starting with default settings.", message)
                if settings is None:
                    self.assertTrue(stat.S_ISFIFO(os.stat(kept).st_mode))
                else:
                    with open(kept) as f:
                        self.assertEqual(f.read(), settings)

    def test_plays_through_alsa(self):
        # ALSA's null device, announced like a sound card, stands in for one.
        with tempfile.TemporaryDirectory() as home:
            with open(os.path.join(home, ".asoundrc"), "w") as f:
                f.write('pcm.!default { type null hint { show on description "Null output" } }\n')
            message = self.run_once("alsa", home, None)
            self.assertIn('audio through ALSA "Null output"', message)

    @unittest.skipUnless(shutil.which("jackd"), "no JACK server installed")
    def test_plays_through_a_running_jack_server(self):
        with tempfile.TemporaryDirectory() as home, jack_server() as server:
            message = self.run_once("jack", home, None, {"JACK_DEFAULT_SERVER": server})
            self.assertIn("audio through JACK", message)

    @unittest.skipUnless(shutil.which("jackd"), "no JACK server installed")
    def test_leaves_a_jack_server_that_does_not_answer(self):
        # A stopped server still accepts connections but never answers: the app must not hang on it.
        with tempfile.TemporaryDirectory() as home, jack_server() as server:
            os.kill(server.pid, signal.SIGSTOP)
            try:
                message = self.run_once("jack-not-answering", home, None, {"JACK_DEFAULT_SERVER": server})
            finally:
                os.kill(server.pid, signal.SIGCONT)
            self.assertIn("the JACK server does not answer", message)
            self.assertNotIn("audio through JACK", message)

    def run_once(self, case, home, settings, extra_env=None, quit_signal=signal.SIGINT):
        settings_file = os.path.join(home, ".config", "Orlune.settings")
        os.makedirs(os.path.dirname(settings_file), exist_ok=True)
        if settings is not None:
            with open(settings_file, "w") as f:
                f.write(settings)
        env = dict(os.environ, HOME=home, **{k: str(v) for k, v in (extra_env or {}).items()})
        out_path, err_path = os.path.join(home, "out.txt"), os.path.join(home, "err.txt")
        with open(out_path, "w") as out, open(err_path, "w") as err:
            app = subprocess.Popen([APP], env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        try:
            window = wait_for("the Orlune window", lambda: windows_named("^Orlune$"))[0]
            helpers = wait_for("the web view helper", lambda: children_named(app.pid, "vesk-webview"))
            # The organ face has thousands of colours; an empty window or a bare frame a handful.
            image, _ = wait_for("the editor's page to draw",
                                lambda: (lambda shot: shot if shot[1] > 2000 else None)(colours_in(window_box(window))))
            os.makedirs(ARTIFACTS, exist_ok=True)
            image.save(os.path.join(ARTIFACTS, f"standalone-{case}.png"))

            def said():
                with open(out_path) as o, open(err_path) as e:
                    text = o.read() + e.read()
                return text if "audio through" in text or "no audio device" in text else None
            message = wait_for("a line about the audio device", said, timeout=30)
            if "no audio device" in message:
                wait_for("the audio settings", lambda: windows_named("Audio/MIDI Settings"), timeout=30)
            self.assertIsNone(app.poll(), "the app exited early")

            app.send_signal(quit_signal)
            code = app.wait(timeout=60)
            with open(err_path) as e:
                self.assertEqual(code, 0, e.read())
            wait_for("the web view helper to go", lambda: not any(alive(p) for p in helpers), timeout=30)
            with open(settings_file) as f:
                self.assertIn("filterState", f.read(), "the plug-in state was not kept")
            with open(out_path) as o, open(err_path) as e:
                return o.read() + e.read()
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()


if __name__ == "__main__":
    sys.exit(unittest.main())
