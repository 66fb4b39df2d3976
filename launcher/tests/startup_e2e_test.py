"""ModaroLauncher starting for real: Xvfb, a private session bus and home, the
sample workbench service on the workbench port, the launcher's own bundle."""

import json
import os
import subprocess
import unittest

from launcher_e2e import (LAUNCHER, SERVICE_FOLDER, TIMED_SERVICE, LauncherTestCase, activate,
                          colour_count, page_loaded, post_json, save_screenshot, negative_window, wait_until,
                          write_preferences)


class StartupTest(LauncherTestCase):
    def test_a_healthy_service_is_used_with_one_probe_and_no_launch(self):
        service = self.service()
        run = self.launcher()
        wait_until(page_loaded, 40, "the workbench page never loaded")
        wait_until(lambda: self.desk.find_windows("^Modaro |^衣境 "), 10)
        self.assertEqual(service.health_probes(), 1)
        lines = run.log_lines()
        self.assertIn("notice: Local service is ready; opening the workbench window", lines)
        self.assertNotIn("notice: Local service process started", lines)
        self.assertRegex(lines[0], r"^notice: LaunchServices started version \S+ build \S+$")
        logs = os.path.join(self.desk.home, ".local/state/Modaro/Logs/Modaro.log")
        self.assertFalse(os.path.exists(logs), "nothing was launched, so nothing was logged")
        save_screenshot(self.desk, "workbench-dark.png")

    def test_without_a_service_the_bundled_one_is_launched_exactly_as_described(self):
        logs = os.path.join(self.desk.home, ".local/state/Modaro/Logs")
        os.makedirs(logs)
        with open(os.path.join(logs, "Modaro.log"), "w") as log:
            log.write("line from an earlier run\n")
        write_preferences(self.desk, WorkbenchAppearancePreference="light",
                          WorkbenchLanguagePreference="en")
        run = self.launcher(env={"MODARO_RELEASE_VERSION": "stale", "MODARO_SAMPLE_START_DELAY": "1.5"})
        # The stored language titles the windows until the page reports its own (the sample
        # page starts in Chinese), so look while the service is still starting.
        wait_until(lambda: self.desk.find_windows("^Modaro "), 30, "the English title names the window")
        wait_until(page_loaded, 60, "the workbench page never loaded")

        launch = post_json("__test/launch")
        app_py = os.path.join(SERVICE_FOLDER, "app.py")
        interpreter = os.path.join(SERVICE_FOLDER, "runtime", "x86_64", "bin", "python3")
        self.assertEqual(os.path.realpath(launch["interpreter"]), os.path.realpath(interpreter))
        self.assertEqual(launch["orig_argv"][1:], ["-B", "-u", app_py, "--port", "9786"])
        self.assertEqual(os.path.realpath(launch["cwd"]), os.path.realpath(SERVICE_FOLDER))
        with open(os.path.join(SERVICE_FOLDER, "..", "Info.json")) as description:
            info = json.load(description)
        self.assertEqual(launch["env"], {
            "MODARO_CONFIG_DIR": os.path.join(self.desk.home, ".local/share/Nimbra/Modaro"),
            "MODARO_RELEASE_VERSION": info["CFBundleShortVersionString"],
            "MODARO_RELEASE_BUILD": info["CFBundleVersion"],
            "PYTHONDONTWRITEBYTECODE": "1",
        })
        self.assertTrue(launch["dont_write_bytecode"])
        self.assertTrue(launch["unbuffered"])

        self.assertIn("notice: Local service process started", run.log_lines())
        with open(os.path.join(logs, "Modaro.log")) as log:
            text = log.read()
        self.assertTrue(text.startswith("line from an earlier run\n"), text[:200])
        self.assertIn("Modaro sample workbench: listening on http://127.0.0.1:9786/", text)
        save_screenshot(self.desk, "workbench-light.png")

    def test_a_different_edition_shows_the_other_version_alert_and_quits_after_it(self):
        self.service("--health", "wrong-edition")
        run = self.launcher()
        alert = wait_until(lambda: self.failure_alert(run), 20, "the start failure alert")
        # The heading says what happened; the title bar does not say it again.
        self.assertEqual(self.window_title(alert[0]), "")
        # The alert alone shows a few hundred colours: wait for its text, not for a
        # count the whole screen reaches.
        shot = os.path.join(self.desk.home, "alert.png")
        wait_until(lambda: self.desk.run(["import", "-window", alert[0], shot], timeout=30)
                   .returncode == 0 and colour_count(shot) > 40, 15, "the alert to be drawn",
                   interval=0.5)
        save_screenshot(self.desk, "alert-different-edition.png", painted_colours=40)
        self.assertIsNone(run.proc.poll(), "the alert waits for the user")
        activate(self.desk, alert[0])
        self.desk.key("Return")
        self.assertEqual(run.wait_exit(), 0)
        self.assertFalse(self.desk.find_windows("^衣境 "), "no workbench window was opened")
        self.assertNotIn("notice: Local service process started", run.log_lines())

    def test_a_service_that_dies_before_it_is_ready_ends_in_the_plain_alert(self):
        run = self.launcher(env={"MODARO_SAMPLE_CRASH_BEFORE_READY": "3"})
        self.dismiss_alert(run)
        lines = run.log_lines()
        self.assertIn("notice: Local service process started", lines)
        self.assertIn("info: Local service exited with status 3", lines)
        self.assertEqual(run.wait_exit(), 0)

    def test_a_probe_without_answer_gives_up_after_0_7_s_and_the_wait_probes_again_0_35_s_later(self):
        # The service on the port answers its health only after 2 s; the launched one
        # sleeps (alive) before it would listen, so the wait keeps probing.
        service = self.service("--health", "slow", entry=TIMED_SERVICE)
        run = self.launcher(env={"MODARO_SAMPLE_START_DELAY": "60"})
        arrivals = wait_until(lambda: len(service.probe_arrivals()) >= 6 and service.probe_arrivals(), 40)
        self.assertTrue(arrivals, "fewer than six probes")
        self.assertIn("notice: Local service process started", run.log_lines())
        gaps = [later - earlier for earlier, later in zip(arrivals, arrivals[1:])]
        # Arrivals are seen in the service, whose threads start at their own pace:
        # allow each gap 0.1 s of that on the short side.
        jitter = 0.1
        # The start's probe gives up after 0.7 s and the wait's first probe follows at
        # once; an answer awaited in full would take 2 s.
        self.assertGreaterEqual(gaps[0], 0.7 - jitter, gaps)
        self.assertLess(gaps[0], 1.6, gaps)
        # Then 0.7 s of probe and 0.35 s of pause each (2.35 s without the cancel,
        # 0.7 s without the pause). Taken over four rounds: a probe seen late in the
        # service shortens the gap after it as much as it lengthens the one before, and
        # on a busy machine that alone came to 0.15 s.
        rounds = gaps[1:5]
        average = sum(rounds) / len(rounds)
        self.assertGreaterEqual(average, 1.05 - jitter, gaps)
        self.assertLess(average, 1.9, gaps)

    def failure_alert(self, run):
        """The start failure alert: the launcher's one modal dialog. It has no title to
        find it by; its heading is "衣境未能启动"."""
        shown = self.desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(run.proc.pid)],
                              capture_output=True, text=True, timeout=10).stdout.split()
        return [window for window in shown
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.window_property(window, "_NET_WM_WINDOW_TYPE")
                and "_NET_WM_STATE_MODAL" in self.window_property(window, "_NET_WM_STATE")]

    def window_property(self, window, name):
        return self.desk.run(["xprop", "-id", window, name], capture_output=True, text=True,
                             timeout=10).stdout

    def window_title(self, window):
        shown = self.window_property(window, "_NET_WM_NAME")
        return shown.split(" = ", 1)[1].strip().strip('"') if " = " in shown else None

    def dismiss_alert(self, run, missing="the start failure alert"):
        alert = wait_until(lambda: self.failure_alert(run), 30, missing)
        activate(self.desk, alert[0])
        self.desk.key("Return")

    def close_the_startup_window(self):
        """Asks the window manager to close the startup window, as its close button does."""
        startup = wait_until(lambda: self.desk.find_windows("^衣境 "), 20)
        self.assertTrue(startup, "no startup window")
        activate(self.desk, startup[0])
        self.desk.key("alt+F4")
        # A deliberate negative window: a granted close request is carried out well within it.
        negative_window(1.0)
        self.assertEqual(self.desk.find_windows("^衣境 "), startup, "the startup window stays")

    def test_the_startup_window_refuses_to_close_and_the_workbench_still_opens(self):
        run = self.launcher(env={"MODARO_SAMPLE_START_DELAY": "6"})
        self.close_the_startup_window()
        wait_until(page_loaded, 60, "the workbench page never loaded")
        self.assertEqual(len(self.desk.find_windows("^衣境 ")), 1, "the workbench window alone")
        self.assertNotIn("CRITICAL", run.log())

    def test_a_start_that_fails_after_a_close_request_still_shows_its_alert_and_quits(self):
        run = self.launcher(env={"MODARO_SAMPLE_START_DELAY": "6",
                                 "MODARO_SAMPLE_CRASH_BEFORE_READY": "3"})
        self.close_the_startup_window()
        self.dismiss_alert(run, "the start failure alert: the launcher would run on without a window")
        self.assertEqual(run.wait_exit(), 0)
        self.assertNotIn("CRITICAL", run.log())

    def test_a_missing_service_runtime_is_logged_privately_and_alerted(self):
        # A bundle without a bundled service: the launch looks in the folder that
        # contains the bundle, finds no interpreter there, and cannot start.
        bin_folder = os.path.join(self.desk.home, "Copy", "Modaro", "bin")
        os.makedirs(bin_folder)
        copy = os.path.join(bin_folder, "ModaroLauncher")
        subprocess.run(["cp", LAUNCHER, copy], check=True)
        run = self.launcher(program=copy)
        self.dismiss_alert(run)
        self.assertEqual(run.wait_exit(), 0)
        lines = run.log_lines()
        self.assertIn("error: Local service could not start: <private>", lines)
        self.assertNotIn("notice: Local service process started", lines)

    def test_start_url_through_the_desktop_entry_then_a_second_launch_start_once(self):
        service = self.service()
        self.install_desktop_entry()
        opened = self.desk.run(["gio", "open", "nimbra-modaro://start"], timeout=30)
        self.assertEqual(opened.returncode, 0)
        wait_until(page_loaded, 40)
        second = self.desk.run([LAUNCHER, "nimbra-modaro://start"], timeout=30,
                               capture_output=True)
        self.assertEqual(second.returncode, 0, "the second launch hands over and ends")
        reopen = self.desk.run([LAUNCHER], timeout=30, capture_output=True)
        self.assertEqual(reopen.returncode, 0)
        # A deliberate negative window: the 0.45 s pause and any stray start would show here.
        negative_window(1.5)
        self.assertEqual(service.health_probes(), 1, "one start only")
        self.assertEqual(len(self.desk.find_windows("^衣境 ")), 1)

    def test_a_non_start_url_quits_an_idle_application_without_a_window(self):
        service = self.service()
        run = self.launcher("nimbra-modaro://project/42")
        self.assertEqual(run.wait_exit(timeout=15), 0)
        self.assertEqual(service.health_probes(), 0)
        self.assertFalse(self.desk.find_windows("衣境|Modaro"))

    def test_a_launch_that_cannot_run_ends_with_a_failure_status(self):
        result = self.desk.run([LAUNCHER, "--no-such-option"], timeout=30, capture_output=True,
                               text=True)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("--no-such-option", result.stderr)
        self.assertFalse(self.desk.find_windows("衣境|Modaro"))

    def install_desktop_entry(self):
        entry = os.path.join(SERVICE_FOLDER, "..", "com.nimbra.Modaro.desktop")
        apps = os.path.join(self.desk.home, ".local/share/applications")
        os.makedirs(apps, exist_ok=True)
        with open(entry) as src, open(os.path.join(apps, "com.nimbra.Modaro.desktop"), "w") as dst:
            dst.write(src.read())
        with open(os.path.join(self.desk.home, ".config", "mimeapps.list"), "w") as mime:
            mime.write("[Default Applications]\n"
                       "x-scheme-handler/nimbra-modaro=com.nimbra.Modaro.desktop\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
