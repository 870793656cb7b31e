"""The LV2's editor in a real LV2 host under Xvfb: jalv (GTK) on a private JACK server opens the
plug-in's own UI, which shows the web editor (a screenshot is kept as a test artifact), from a
fresh start and after restoring a corrupt saved state, which the plug-in refuses in the host's log;
the host quits cleanly on Ctrl+C."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standalone"))
from xsession import alive, children_named, colours_in, jack_server, wait_for, window_box, windows_named  # noqa: E402

BUNDLE = os.environ["ORLUNE_LV2_BUNDLE"]
ARTIFACTS = os.environ.get("ORLUNE_ARTIFACTS", tempfile.gettempdir())
URI = "urn:veskwood:orlune"

CORRUPT_STATE = f"""@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ;
  lv2:appliesTo <{URI}> ;
  state:state [ <{URI}:StateString> "4096.VC2!not a saved state" ] .
"""


@unittest.skipUnless(shutil.which("jalv.gtk3") and shutil.which("jackd"), "jalv or JACK not installed")
class Lv2EditorInJalv(unittest.TestCase):
    def test_opens_the_editor_and_quits_cleanly(self):
        for case in ("fresh", "corrupt-state"):
            with self.subTest(case=case), tempfile.TemporaryDirectory() as home, jack_server() as server:
                args = ["jalv.gtk3"]
                if case == "corrupt-state":
                    with open(os.path.join(home, "state.ttl"), "w") as f:
                        f.write(CORRUPT_STATE)
                    args += ["-l", home]
                log = self.run_once(case, home, server, args + [URI])
                refused = "the saved state is not one of Orlune's, or it is damaged" in log
                self.assertEqual(refused, case == "corrupt-state", log)

    def run_once(self, case, home, server, args):
        env = dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=server,
                   LV2_PATH=f"{os.path.dirname(os.path.abspath(BUNDLE))}:/usr/lib/lv2")
        log_path = os.path.join(home, "jalv.log")
        with open(log_path, "w") as log:
            host = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        try:
            window = wait_for("jalv's Orlune window", lambda: windows_named("^Orlune$"))[0]
            helpers = wait_for("the web view helper", lambda: children_named(host.pid, "vesk-webview"))
            image, _ = wait_for("the editor's page to draw",
                                lambda: (lambda shot: shot if shot[1] > 2000 else None)(colours_in(window_box(window))))
            os.makedirs(ARTIFACTS, exist_ok=True)
            image.save(os.path.join(ARTIFACTS, f"lv2-editor-{case}.png"))
            self.assertIsNone(host.poll(), "jalv exited early")

            host.send_signal(signal.SIGINT)
            code = host.wait(timeout=60)
            with open(log_path) as log:
                text = log.read()
            self.assertEqual(code, 0, text)
            wait_for("the web view helper to go", lambda: not any(alive(p) for p in helpers), timeout=30)
            return text
        finally:
            if host.poll() is None:
                host.kill()
                host.wait()


if __name__ == "__main__":
    sys.exit(unittest.main())
