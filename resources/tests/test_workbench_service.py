"""End-to-end tests of the sample workbench service, run as a real child process."""

import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source folder clean of __pycache__

from workbench_process import Workbench, accepts_connections, free_port, negative_window

EXPECTED_APP = "Nimbra modaro workbench"


def string_members_only(answer):
    """The launcher's reading of a health body: an object of strings, else nothing."""
    try:
        body = answer.json()
    except (ValueError, UnicodeDecodeError):
        return None
    if not isinstance(body, dict) or not all(isinstance(v, str) for v in body.values()):
        return None
    return body


class HealthModes(unittest.TestCase):
    RELEASE = {"MODARO_RELEASE_VERSION": "2.4.1", "MODARO_RELEASE_BUILD": "317"}

    def health_of(self, args=(), env=None):
        with Workbench(args=args, env={**self.RELEASE, **(env or {})}) as service:
            service.wait_until_listening()
            return service.get("/api/health")

    def test_each_mode_answers_as_the_launcher_must_tell_apart(self):
        expected_ok = {"app": EXPECTED_APP, "edition": "standard", "version": "2.4.1",
                       "build": "317"}
        cases = [
            # mode, status, body as the launcher reads it (None: no usable body)
            ("ok", 200, expected_ok),
            ("wrong-edition", 200, {**expected_ok, "edition": "studio"}),
            ("no-edition", 200, {k: v for k, v in expected_ok.items() if k != "edition"}),
            ("not-json", 200, None),
            ("non-string", 200, None),
            ("wrong-app", 200, {**expected_ok, "app": "Some other local service"}),
            ("status-503", 503, expected_ok),
        ]
        for mode, status, body in cases:
            with self.subTest(mode=mode):
                answer = self.health_of(args=["--health", mode])
                self.assertEqual(answer.status, status)
                self.assertEqual(string_members_only(answer), body)

    def test_non_string_mode_carries_a_boolean_next_to_correct_strings(self):
        body = self.health_of(args=["--health", "non-string"]).json()
        self.assertEqual(body["app"], EXPECTED_APP)
        self.assertEqual(body["edition"], "standard")
        self.assertIs(body["ready"], True)

    def test_default_is_ok_and_version_and_build_fall_back_without_release_variables(self):
        with Workbench() as service:
            service.wait_until_listening()
            answer = service.get("/api/health")
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.json(), {"app": EXPECTED_APP, "edition": "standard",
                                         "version": "0.0.0", "build": "0"})

    def test_environment_selects_the_mode_and_the_flag_wins(self):
        answer = self.health_of(env={"MODARO_SAMPLE_HEALTH": "wrong-edition"})
        self.assertEqual(answer.json()["edition"], "studio")
        answer = self.health_of(args=["--health", "no-edition"],
                                env={"MODARO_SAMPLE_HEALTH": "wrong-app"})
        self.assertEqual(answer.json()["app"], EXPECTED_APP)
        self.assertNotIn("edition", answer.json())

    def test_slow_mode_outlasts_the_probe_timeout_but_then_answers(self):
        with Workbench(args=["--health", "slow"]) as service:
            service.wait_until_listening()
            with self.assertRaises(OSError):  # socket.timeout / URLError
                service.get("/api/health", timeout=0.7)
            self.assertEqual(service.get("/api/health", timeout=10).json()["app"], EXPECTED_APP)


class StartSwitches(unittest.TestCase):
    def test_start_delay_holds_back_listening(self):
        for args, env in ((["--start-delay", "1.5"], {}),
                          ([], {"MODARO_SAMPLE_START_DELAY": "1.5"})):
            with self.subTest(args=args, env=env):
                port = free_port()
                with Workbench(args=args, env=env, port=port) as service:
                    # A deliberate negative window: nothing listens during the delay.
                    negative_window(0.4)
                    self.assertIsNone(service.process.poll())
                    self.assertFalse(accepts_connections(port))
                    self.assertEqual(service.wait_until_listening(), port)
                    self.assertEqual(service.get("/api/health").status, 200)

    def test_crash_before_ready_exits_with_the_status_without_listening(self):
        cases = [(["--crash-before-ready", "3"], {}, 3),
                 ([], {"MODARO_SAMPLE_CRASH_BEFORE_READY": "7",
                       "MODARO_SAMPLE_START_DELAY": "0.3"}, 7),
                 (["--crash-before-ready", "0"], {"MODARO_SAMPLE_CRASH_BEFORE_READY": "9"}, 0)]
        for args, env, status in cases:
            with self.subTest(args=args, env=env):
                port = free_port()
                with Workbench(args=args, env=env, port=port) as service:
                    self.assertEqual(service.wait_for_exit(), status)
                    self.assertFalse(accepts_connections(port))
                    self.assertNotIn("listening on", service.log())
                    self.assertIn(f"exiting with status {status} before listening", service.log())

    def test_unusable_switch_values_are_refused_with_a_message(self):
        cases = [(["--health", "fine"], {}, "--health must be one of"),
                 ([], {"MODARO_SAMPLE_HEALTH": "OK"}, "MODARO_SAMPLE_HEALTH must be one of"),
                 ([], {"MODARO_SAMPLE_START_DELAY": "soon"}, "MODARO_SAMPLE_START_DELAY needs"),
                 (["--start-delay", "-1"], {}, "--start-delay must be between"),
                 (["--crash-before-ready", "256"], {}, "exit status between 0 and 255"),
                 (["--port", "http"], {}, "--port needs a whole number")]
        for args, env, message in cases:
            with self.subTest(args=args, env=env):
                with Workbench(args=args, env=env) as service:
                    self.assertEqual(service.wait_for_exit(), 2)
                    self.assertIn(message, service.log())
                    self.assertNotIn("listening on", service.log())

    def test_a_taken_port_ends_the_service_with_a_clear_error(self):
        with Workbench() as first:
            port = first.wait_until_listening()
            with Workbench(port=port) as second:
                self.assertEqual(second.wait_for_exit(), 1)
                self.assertIn(f"cannot listen on 127.0.0.1:{port}", second.log())
            self.assertEqual(first.get("/api/health").status, 200)


class LaunchAsTheLauncherDoes(unittest.TestCase):
    def test_launch_facts_report_the_exact_command_line_folder_and_environment(self):
        port = free_port()
        env = {"MODARO_CONFIG_DIR": "/home/someone/.config/Nimbra/Modaro",
               "MODARO_RELEASE_VERSION": "3.0.0", "MODARO_RELEASE_BUILD": "42",
               "PYTHONDONTWRITEBYTECODE": "1"}
        with Workbench(env={**env, "MODARO_SAMPLE_TEST_ENDPOINTS": "1"}, port=port) as service:
            service.wait_until_listening()
            facts = service.test_call("/__test/launch").json()
            log = service.log()
        self.assertEqual(facts["pid"], service.process.pid)
        self.assertEqual(facts["orig_argv"][1:],
                         ["-B", "-u", str(service.app), "--port", str(port)])
        self.assertEqual(facts["interpreter"], str(service.interpreter))
        self.assertEqual(facts["cwd"], str(service.folder))
        self.assertEqual(facts["env"], env)
        self.assertIs(facts["dont_write_bytecode"], True)
        self.assertIs(facts["unbuffered"], True)
        self.assertIn(f"listening on http://127.0.0.1:{port}/ (pid {service.process.pid})", log)
        self.assertIn('"POST /__test/launch HTTP/1.1" 200', log)

    def test_launch_facts_differ_when_started_otherwise(self):
        # Bytecode this run writes goes to a scratch folder, not beside the service.
        with tempfile.TemporaryDirectory() as cache, \
                Workbench(command=["/usr/bin/python3", "app.py", "--port", "0",
                                   "--test-endpoints"],
                          env={"PYTHONPYCACHEPREFIX": cache}) as service:
            service.wait_until_listening()
            facts = service.test_call("/__test/launch").json()
        self.assertEqual(facts["orig_argv"][1:], ["app.py", "--port", "0", "--test-endpoints"])
        self.assertIsNone(facts["interpreter"])
        self.assertEqual(facts["env"], {"MODARO_CONFIG_DIR": None, "MODARO_RELEASE_VERSION": None,
                                        "MODARO_RELEASE_BUILD": None,
                                        "PYTHONDONTWRITEBYTECODE": None})
        self.assertIs(facts["dont_write_bytecode"], False)
        self.assertIs(facts["unbuffered"], False)

    def test_listens_on_the_loopback_address_only(self):
        with Workbench() as service:
            port = service.wait_until_listening()
            self.assertTrue(accepts_connections(port, "127.0.0.1"))
            # Another loopback address reaches a service bound to all addresses.
            self.assertFalse(accepts_connections(port, "127.0.0.2"))


class ServedContent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Workbench(args=["--test-endpoints"]).__enter__()
        cls.service.wait_until_listening()

    @classmethod
    def tearDownClass(cls):
        cls.service.__exit__(None, None, None)

    def setUp(self):
        self.assertEqual(self.service.post("/__test/reset", {}).status, 200)

    def test_projects_list_has_the_relied_on_shape(self):
        projects = self.service.get("/api/projects").json()["projects"]
        self.assertGreaterEqual(len(projects), 3)
        for project in projects:
            self.assertEqual(set(project), {"id", "name"})
            self.assertIsInstance(project["id"], str)
            self.assertIsInstance(project["name"], str)
        self.assertIn('"Spring" 春季造型', [p["name"] for p in projects])

    def test_projects_answer_can_be_steered_and_reset(self):
        many = {"projects": [{"id": f"p{i}", "name": f"Project {i}"} for i in range(15)]}
        self.assertEqual(self.service.post("/__test/projects", {"json": many}).status, 200)
        self.assertEqual(self.service.get("/api/projects").json(), many)
        self.service.post("/__test/projects", {"text": "{not json", "status": 500})
        answer = self.service.get("/api/projects")
        self.assertEqual((answer.status, answer.body), (500, b"{not json"))
        self.assertEqual(self.service.post("/__test/projects", {"json": 1, "text": "x"}).status, 400)
        self.service.post("/__test/reset", {})
        self.assertIn('"Spring" 春季造型',
                      [p["name"] for p in self.service.get("/api/projects").json()["projects"]])

    def test_download_is_an_attachment(self):
        answer = self.service.get("/download/sample.txt")
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.headers["Content-Disposition"], 'attachment; filename="sample.txt"')
        self.assertTrue(answer.body)

    def test_pages_are_served_with_their_defaults_and_same_origin_resources(self):
        page = self.service.get("/").body.decode("utf-8")
        self.assertIn('<html lang="zh-CN" data-appearance-preference="dark"', page)
        camera = self.service.get("/camera.html")
        self.assertEqual(camera.status, 200)
        self.assertIn("text/html", camera.headers["Content-Type"])
        for script in ("/page-bridge.js", "/workbench.js", "/workbench.css"):
            self.assertEqual(self.service.get(script).status, 200, script)
        self.assertEqual(self.service.get("/../app.py").status, 404)
        self.assertEqual(self.service.get("/web/release-notes.txt").status, 404)

    def test_records_round_trip_and_reset(self):
        first = {"event": "loaded", "href": "http://127.0.0.1/", "ua": "test"}
        second = {"event": "reply", "name": "modaroCameraCardPreference", "value": True}
        self.assertEqual(self.service.post("/__test/record", first).json(), {"count": 1})
        self.service.post("/__test/record", second)
        self.assertEqual(self.service.test_call("/__test/records").json(), [first, second])
        self.assertEqual(self.service.test_call("/__test/records", {"since": 1}).json(), [second])
        self.service.post("/__test/reset", {})
        self.assertEqual(self.service.test_call("/__test/records").json(), [])

    def test_test_endpoints_refuse_bodies_they_cannot_use(self):
        cases = [("/__test/record", b"{broken", "application/json"),
                 ("/__test/record", b'{"event": "x"}', "text/plain"),
                 ("/__test/command", b"[]", "application/json"),
                 ("/__test/command", b'{"post": "x", "target": 5}', "application/json"),
                 ("/__test/config", b'{"hook": "alert", "result": true}', "application/json"),
                 ("/__test/config", b'{"hook": "modaroSelectAll", "delay": 1}', "application/json"),
                 ("/__test/hook", b'{"name": "modaroSelectAll"}', "application/json")]
        for path, body, content_type in cases:
            with self.subTest(path=path, body=body, content_type=content_type):
                answer = self.service.post(path, body, content_type=content_type)
                self.assertEqual(answer.status, 400)
                self.assertTrue(answer.json()["error"])
        self.assertEqual(self.service.test_call("/__test/records").json(), [])
        self.assertEqual(self.service.get("/__test/reset").status, 405)
        self.assertEqual(self.service.post("/__test/records", {"since": "1"}).status, 400)

    def test_command_queue_hands_each_command_once_to_its_page_in_order(self):
        ids = [self.service.post("/__test/command", command).json()["id"] for command in (
            {"post": "modaroCameraCardPreference", "body": None},
            {"target": "camera", "click-link": {"href": "/"}},
            {"set-preferences": {"theme": "light", "language": "en"}})]
        self.assertEqual(len(set(ids)), 3)
        self.assertEqual(len(self.service.test_call("/__test/commands").json()), 3)

        def next_for(page):
            return self.service.test_call("/__test/next-command", {"page": page}).json()["command"]

        self.assertEqual(next_for("camera"), {"target": "camera", "click-link": {"href": "/"},
                                              "id": ids[1]})
        self.assertIsNone(next_for("camera"))
        self.assertEqual(self.service.test_call("/__test/next-command").json()["command"],
                         {"post": "modaroCameraCardPreference", "body": None, "id": ids[0],
                          "target": "main"})
        self.assertEqual(next_for("main")["id"], ids[2])
        self.assertIsNone(next_for("main"))
        self.service.post("/__test/command", {"reload": True})
        self.service.post("/__test/reset", {})
        self.assertIsNone(next_for("main"))

    def test_hook_answers_are_steered_and_each_call_is_recorded(self):
        answer = self.service.test_call("/__test/config", {"hook": "modaroPrepareToClose",
                                                            "result": False})
        self.assertEqual(answer.json(), {"hooks": {"modaroPrepareToClose": {"result": False}}})
        self.service.post("/__test/config", {"hook": "modaroCanImportCard", "result": True})
        self.service.post("/__test/config", {"hooks": {
            "modaroImportLocalSelection": {"throw": "busy", "async": True, "delay_ms": 50}}})
        self.service.test_call("/__test/config", {"hook": "modaroShowShortcuts",
                                                  "result": "true-ish"})

        def call(name, args):
            return self.service.post("/__test/hook", {"name": name, "args": args}).json()

        self.assertEqual(call("modaroPrepareToClose", []), {"result": False})
        self.assertEqual(call("modaroCanImportCard", []), {"result": True})
        self.assertEqual(call("modaroImportLocalSelection", [["/media/CARD/DCIM/a.jpg"], "look",
                                                             False]),
                         {"throw": "busy", "async": True, "delay_ms": 50})
        self.assertEqual(call("modaroShowShortcuts", []), {"result": "true-ish"})
        self.assertEqual(call("modaroSelectAll", []), {})
        records = self.service.test_call("/__test/records").json()
        self.assertEqual([(r["event"], r["name"]) for r in records],
                         [("hook", "modaroPrepareToClose"), ("hook", "modaroCanImportCard"),
                          ("hook", "modaroImportLocalSelection"), ("hook", "modaroShowShortcuts"),
                          ("hook", "modaroSelectAll")])
        self.assertEqual(records[2]["args"], [["/media/CARD/DCIM/a.jpg"], "look", False])
        self.service.post("/__test/reset", {})
        self.assertEqual(self.service.test_call("/__test/config").json(), {"hooks": {}})

    def test_each_request_is_one_log_line_but_empty_polls_are_not_logged(self):
        earlier = len(self.service.log().splitlines())
        self.service.get("/api/projects")
        for _ in range(3):
            self.service.test_call("/__test/next-command")
        self.service.post("/__test/command", {"reload": True})
        self.service.test_call("/__test/next-command")
        lines = self.service.log().splitlines()[earlier:]
        self.assertTrue(any('"GET /api/projects HTTP/1.1" 200' in line for line in lines))
        self.assertEqual(sum("/__test/next-command" in line for line in lines), 1)


class TestEndpointsNeedTheSwitchAndJsonPosts(unittest.TestCase):
    ENDPOINTS = ("/__test/record", "/__test/records", "/__test/reset", "/__test/command",
                 "/__test/next-command", "/__test/commands", "/__test/config", "/__test/hook",
                 "/__test/projects", "/__test/launch")

    def test_without_the_switch_no_test_endpoint_exists(self):
        for args, env in (([], {}), ([], {"MODARO_SAMPLE_TEST_ENDPOINTS": "0"})):
            with self.subTest(env=env), Workbench(args=args, env=env) as service:
                service.wait_until_listening()
                for path in self.ENDPOINTS:
                    self.assertEqual(service.test_call(path).status, 404, path)
                    self.assertEqual(service.get(path).status, 404, path)
                self.assertEqual(service.get("/api/projects").status, 200)
                self.assertNotIn("test-only endpoints", service.log())

    def test_with_the_switch_only_json_posts_are_taken(self):
        with Workbench(env={"MODARO_SAMPLE_TEST_ENDPOINTS": "1"}) as service:
            service.wait_until_listening()
            self.assertIn("test-only endpoints under /__test/ are on", service.log())
            # What an image tag, a link or a plain form could send from any web page.
            steer = "/__test/config?hook=modaroCanImportCard&result=true"
            self.assertEqual(service.get(steer).status, 405)
            self.assertEqual(service.request("HEAD", steer).status, 405)
            self.assertEqual(service.post(steer, b"hook=modaroCanImportCard&result=true",
                                          content_type="application/x-www-form-urlencoded").status,
                             400)
            self.assertEqual(service.post("/__test/command", b'{"reload": true}',
                                          content_type="text/plain").status, 400)
            self.assertEqual(service.test_call("/__test/config").json(), {"hooks": {}})
            self.assertEqual(service.test_call("/__test/commands").json(), [])
            self.assertEqual(service.test_call("/__test/records").json(), [])

    def test_an_unusable_switch_value_is_refused(self):
        with Workbench(env={"MODARO_SAMPLE_TEST_ENDPOINTS": "yes"}) as service:
            self.assertEqual(service.wait_for_exit(), 2)
            self.assertIn("MODARO_SAMPLE_TEST_ENDPOINTS must be 1 (on) or 0 (off)", service.log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
