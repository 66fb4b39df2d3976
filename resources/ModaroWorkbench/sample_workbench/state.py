"""The test-only memory of the sample service: records, hook answers, the
command queue and the steered projects answer. Request threads share one
instance, so every access goes through its lock."""

import copy
import threading
from collections import deque
from typing import Any, Dict, List, Optional

DEFAULT_PROJECTS = {
    "projects": [
        {"id": "p-2026-spring", "name": "\"Spring\" 春季造型"},
        {"id": "p-bridal-01", "name": "Bridal fitting 婚纱试装"},
        {"id": "p-portrait-07", "name": "Portrait day 7"},
        {"id": "p-quote\"back\\slash", "name": "Odd id: quote and backslash"},
    ]
}

# The page that polls without saying which it is.
DEFAULT_PAGE = "main"


class SampleState:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._records: List[Any] = []
        self._hooks: Dict[str, Dict[str, Any]] = {}
        self._commands: deque = deque()
        self._next_command_id = 1
        self._projects: Optional[Dict[str, Any]] = None

    def reset(self) -> None:
        with self._lock:
            self._records.clear()
            self._hooks.clear()
            self._commands.clear()
            self._projects = None

    # Records: whatever the pages saw, in arrival order.
    def record(self, value: Any) -> int:
        with self._lock:
            self._records.append(value)
            return len(self._records)

    def records(self, since: int = 0) -> List[Any]:
        with self._lock:
            return copy.deepcopy(self._records[max(since, 0):])

    # Hook answers: per hook name, {"result": any, "throw": text, "async": bool,
    # "delay_ms": number}; a hook without an entry answers its page default.
    def set_hook(self, name: str, entry: Dict[str, Any]) -> None:
        with self._lock:
            self._hooks[name] = copy.deepcopy(entry)

    def hooks(self) -> Dict[str, Dict[str, Any]]:
        with self._lock:
            return copy.deepcopy(self._hooks)

    def hook_called(self, name: str, args: List[Any]) -> Dict[str, Any]:
        """Records one hook call and gives the steered answer ({} for none)."""
        with self._lock:
            self._records.append({"event": "hook", "name": name, "args": args})
            return copy.deepcopy(self._hooks.get(name, {}))

    # Commands for the pages, each taken by the first poll of its target page.
    def queue_command(self, command: Dict[str, Any]) -> int:
        with self._lock:
            queued = copy.deepcopy(command)
            queued["id"] = self._next_command_id
            queued.setdefault("target", DEFAULT_PAGE)
            self._next_command_id += 1
            self._commands.append(queued)
            return queued["id"]

    def next_command(self, page: str) -> Optional[Dict[str, Any]]:
        with self._lock:
            for command in self._commands:
                if command["target"] == page:
                    self._commands.remove(command)
                    return command
            return None

    def pending_commands(self) -> List[Dict[str, Any]]:
        with self._lock:
            return copy.deepcopy(list(self._commands))

    # api/projects: the sample list unless a test has put another answer in.
    def set_projects(self, answer: Optional[Dict[str, Any]]) -> None:
        with self._lock:
            self._projects = copy.deepcopy(answer)

    def projects(self) -> Optional[Dict[str, Any]]:
        with self._lock:
            return copy.deepcopy(self._projects)
