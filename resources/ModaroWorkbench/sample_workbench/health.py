"""What api/health answers in each health mode.

The modes exist so that the launcher's probe can be tested against every kind
of answer it must tell apart; "ok" is what a real service of this edition says.
"""

import json
from dataclasses import dataclass

APP_NAME = "Nimbra modaro workbench"
EDITION = "standard"

HEALTH_MODES = (
    "ok",
    "wrong-edition",
    "no-edition",
    "not-json",
    "non-string",
    "wrong-app",
    "status-503",
    "slow",
)

# Longer than the launcher's probe timeout (0.7 s), so that a probe gives up.
SLOW_ANSWER_SECONDS = 2.0


@dataclass(frozen=True)
class HealthAnswer:
    status: int
    content_type: str
    body: bytes
    delay_seconds: float = 0.0


def health_answer(mode: str, version: str, build: str) -> HealthAnswer:
    if mode not in HEALTH_MODES:
        raise ValueError(f"unknown health mode {mode!r}")
    if mode == "not-json":
        return HealthAnswer(200, "text/plain; charset=utf-8", b"workbench is up\n")
    members = {"app": APP_NAME, "edition": EDITION, "version": version, "build": build}
    if mode == "wrong-edition":
        members["edition"] = "studio"
    elif mode == "no-edition":
        del members["edition"]
    elif mode == "non-string":
        members["ready"] = True
    elif mode == "wrong-app":
        members["app"] = "Some other local service"
    body = json.dumps(members, ensure_ascii=False).encode("utf-8")
    status = 503 if mode == "status-503" else 200
    delay = SLOW_ANSWER_SECONDS if mode == "slow" else 0.0
    return HealthAnswer(status, "application/json; charset=utf-8", body, delay)
