"""The sample workbench, started from its own folder, writing the moment each health
probe arrives as "probe arrived <monotonic seconds>" to standard output. The
service's own log has whole seconds, and logs an answer only once it is sent: too
coarse to see a probe give up after 0.7 s."""

import os
import sys
import time

sys.path.insert(0, os.getcwd())  # started in the service folder

import app  # noqa: E402
from sample_workbench import server  # noqa: E402

answer_health = server.WorkbenchHandler.get_health


def timed_health(handler, query):
    print(f"probe arrived {time.monotonic():.4f}", flush=True)
    answer_health(handler, query)


server.WorkbenchHandler.get_health = timed_health

if __name__ == "__main__":
    sys.exit(app.main(sys.argv[1:]))
