"""Command line and environment switches of the sample service.

Every switch can also be given as an environment variable because the launcher
starts the service with a fixed command line but passes its own environment
through; a command-line flag wins over the variable.
"""

import argparse
from dataclasses import dataclass
from typing import Mapping, Optional, Sequence

from .health import HEALTH_MODES

DEFAULT_PORT = 9786

HEALTH_VARIABLE = "MODARO_SAMPLE_HEALTH"
START_DELAY_VARIABLE = "MODARO_SAMPLE_START_DELAY"
CRASH_VARIABLE = "MODARO_SAMPLE_CRASH_BEFORE_READY"
TEST_ENDPOINTS_VARIABLE = "MODARO_SAMPLE_TEST_ENDPOINTS"


class OptionError(Exception):
    """A switch has a value the service cannot use."""


@dataclass(frozen=True)
class Options:
    port: int
    health: str
    start_delay: float
    crash_before_ready: Optional[int]
    test_endpoints: bool = False


def _port(text: str) -> int:
    try:
        port = int(text)
    except ValueError:
        raise OptionError(f"--port needs a whole number, not {text!r}") from None
    if not 0 <= port <= 65535:
        raise OptionError(f"--port must be between 0 and 65535, not {port}")
    return port


def _health(text: str, source: str) -> str:
    if text not in HEALTH_MODES:
        raise OptionError(
            f"{source} must be one of {', '.join(HEALTH_MODES)}, not {text!r}")
    return text


def _delay(text: str, source: str) -> float:
    try:
        seconds = float(text)
    except ValueError:
        raise OptionError(f"{source} needs a number of seconds, not {text!r}") from None
    if not 0 <= seconds <= 3600:
        raise OptionError(f"{source} must be between 0 and 3600 seconds, not {text!r}")
    return seconds


def _status(text: str, source: str) -> int:
    try:
        status = int(text)
    except ValueError:
        raise OptionError(f"{source} needs an exit status (0-255), not {text!r}") from None
    if not 0 <= status <= 255:
        raise OptionError(f"{source} must be an exit status between 0 and 255, not {status}")
    return status


def _switch(text: str, source: str) -> bool:
    if text not in ("0", "1"):
        raise OptionError(f"{source} must be 1 (on) or 0 (off), not {text!r}")
    return text == "1"


def _pick(flag_value: Optional[str], flag: str, environ: Mapping[str, str],
          variable: str):
    """The flag's text if given, else the variable's if set and not empty."""
    if flag_value is not None:
        return flag_value, flag
    text = environ.get(variable, "")
    if text != "":
        return text, variable
    return None, None


def parse_options(argv: Sequence[str], environ: Mapping[str, str]) -> Options:
    parser = argparse.ArgumentParser(
        prog="app.py", description="Sample workbench service (a stand-in for the real one).")
    parser.add_argument("--port", default=str(DEFAULT_PORT),
                        help="TCP port on 127.0.0.1 (0 picks a free one); default 9786")
    parser.add_argument("--health", help=f"api/health answer: {', '.join(HEALTH_MODES)} "
                        f"(or {HEALTH_VARIABLE})")
    parser.add_argument("--start-delay", metavar="SECONDS",
                        help=f"wait before listening (or {START_DELAY_VARIABLE})")
    parser.add_argument("--crash-before-ready", metavar="STATUS",
                        help=f"exit with STATUS after the delay, never listening "
                        f"(or {CRASH_VARIABLE})")
    parser.add_argument("--test-endpoints", action="store_const", const="1",
                        help="serve the test-only endpoints under /__test/ "
                        f"(or {TEST_ENDPOINTS_VARIABLE}=1); off by default")
    args = parser.parse_args(list(argv))

    health_text, source = _pick(args.health, "--health", environ, HEALTH_VARIABLE)
    health = _health(health_text, source) if health_text is not None else "ok"

    delay_text, source = _pick(args.start_delay, "--start-delay", environ,
                               START_DELAY_VARIABLE)
    delay = _delay(delay_text, source) if delay_text is not None else 0.0

    crash_text, source = _pick(args.crash_before_ready, "--crash-before-ready", environ,
                               CRASH_VARIABLE)
    crash = _status(crash_text, source) if crash_text is not None else None

    testing_text, source = _pick(args.test_endpoints, "--test-endpoints", environ,
                                 TEST_ENDPOINTS_VARIABLE)
    testing = _switch(testing_text, source) if testing_text is not None else False

    return Options(port=_port(args.port), health=health, start_delay=delay,
                   crash_before_ready=crash, test_endpoints=testing)
