"""Sample workbench service: a stand-in for the product's real workbench service.

Started by ModaroLauncher as
    runtime/x86_64/bin/python3 -B -u app.py --port 9786
in this folder. See README.md for what it serves and the test-only switches.
"""

import os
import sys
import time

from sample_workbench.options import OptionError, parse_options
from sample_workbench.server import WorkbenchServer
from sample_workbench.state import SampleState


def main(argv) -> int:
    try:
        options = parse_options(argv, os.environ)
    except OptionError as problem:
        print(f"Modaro sample workbench: {problem}", file=sys.stderr, flush=True)
        return 2

    if options.start_delay:
        time.sleep(options.start_delay)
    if options.crash_before_ready is not None:
        print(f"Modaro sample workbench: exiting with status {options.crash_before_ready} "
              f"before listening, as asked (pid {os.getpid()})", flush=True)
        return options.crash_before_ready

    try:
        server = WorkbenchServer(options.port, options.health, SampleState(),
                                 test_endpoints=options.test_endpoints)
    except OSError as error:
        print(f"Modaro sample workbench: cannot listen on 127.0.0.1:{options.port}: {error}. "
              "Stop the program that holds the port, or choose another with --port.",
              file=sys.stderr, flush=True)
        return 1

    port = server.server_address[1]
    print(f"Modaro sample workbench: listening on http://127.0.0.1:{port}/ (pid {os.getpid()})",
          flush=True)
    if options.test_endpoints:
        print("Modaro sample workbench: test-only endpoints under /__test/ are on", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
