"""The workbench port, 9786, is one per machine: every checkout's tests that use it
(the launcher's end-to-end suites, the main job's test) take turns through one lock
file, and a test starts only once the previous test's service has freed the port."""

import fcntl
import socket

from waiting import WaitTimeout, wait_until_gone

PORT = 9786
PORT_LOCK = "/tmp/modaro-workbench-port.lock"


def port_open(port=PORT):
    with socket.socket() as sock:
        sock.settimeout(0.2)
        return sock.connect_ex(("127.0.0.1", port)) == 0


class WorkbenchPort:
    """Holds the workbench port: waits for its turn on the machine-wide lock, then for
    any service of an earlier test to be gone."""

    def __enter__(self):
        self._lock = open(PORT_LOCK, "a")
        fcntl.flock(self._lock, fcntl.LOCK_EX)
        try:
            wait_until_gone(port_open, 60,
                            "the workbench port 9786 to be free: stop the program that holds it")
        except WaitTimeout:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        fcntl.flock(self._lock, fcntl.LOCK_UN)
        self._lock.close()
        return False
