"""URLs handed to the real launcher: only the start address as the user wrote it starts
the workbench. Forms that GIO would normalise into it quit an idle launcher without a
window, as every other URL does.

When run as root with unshare available, the test runs in its own network namespace,
so the workbench port it uses is its own."""

import sys
import unittest

if __name__ == "__main__":
    from launcher_e2e import rerun_in_private_network
    rerun_in_private_network()

from launcher_e2e import LauncherTestCase  # noqa: E402

NORMALISED_INTO_START = [
    "nimbra-modaro://start//",
    "nimbra-modaro://start/.",
    "nimbra-modaro://start/..",
    "nimbra-modaro://start/%2e",
    "nimbra-modaro://%73tart",
    "nimbra-modaro://st%61rt/",
]


class StartUrlsEndToEnd(LauncherTestCase):

    def test_a_url_normalised_into_the_start_address_quits(self):
        service = self.service()
        for url in NORMALISED_INTO_START:
            with self.subTest(url):
                run = self.launcher(url)
                self.assertEqual(run.wait_exit(timeout=30), 0, f"{url} did not quit:\n{run.log()}")
                self.assertEqual(service.health_probes(), 0, f"{url} started the workbench")
                self.assertFalse(self.desk.find_windows("衣境|Modaro"))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
