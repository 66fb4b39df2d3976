"""Reads and drives GTK 3's print dialog through the accessibility bus, so the print tests
need neither screen coordinates nor theme colours. Run with /usr/bin/python3 in the
desktop's environment (its session bus), the tool started with NO_AT_BRIDGE=0:

    print_dialog_atspi.py PID state              -> JSON: printers, selected printer,
                                                    open tab, scale (null until shown)
    print_dialog_atspi.py PID select-printer NAME   ("Print to File" is a printer too)
    print_dialog_atspi.py PID open-tab NAME         ("Page Setup")
    print_dialog_atspi.py PID set-scale PERCENT
    print_dialog_atspi.py PID press LABEL           ("Print", "Cancel", "Preview")

An action prints "ok", or a reason and exits with 1; the caller waits for the state that
the action leads to.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Driver options fill combo boxes with hundreds of menu items; nothing here is inside them.
SKIPPED_ROLES = {"combo box", "menu", "menu item"}


def nodes(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    if node.get_role_name() in SKIPPED_ROLES:
        return
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def dialog_of(pid):
    desktop = Atspi.get_desktop(0)
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None or app.get_process_id() != pid:
            continue
        for w in range(app.get_child_count()):
            window = app.get_child_at_index(w)
            if window is not None and window.get_role_name() == "dialog":
                return window
    return None


def is_selected(node):
    return node.get_state_set().contains(Atspi.StateType.SELECTED)


def printer_table(dialog):
    return next((n for n in nodes(dialog) if n.get_role_name() == "table"), None)


def printer_cells(table):
    """(index in the table, printer name cell) for each printer row: the cells under the
    "Printer" column header."""
    column = next((c for c in range(Atspi.Table.get_n_columns(table))
                   if Atspi.Table.get_column_description(table, c) == "Printer"), None)
    if column is None:
        return []
    cells = []
    for r in range(Atspi.Table.get_n_rows(table)):
        cell = Atspi.Table.get_accessible_at(table, r, column)
        if cell is not None:
            cells.append((r, cell))
    return cells


def tab_list(dialog):
    return next((n for n in nodes(dialog) if n.get_role_name() == "page tab list"), None)


def open_tab(dialog):
    tabs = tab_list(dialog)
    if tabs is None:
        return None
    for i in range(tabs.get_child_count()):
        tab = tabs.get_child_at_index(i)
        if is_selected(tab):
            return tab
    return None


def scale_spin(dialog):
    tab = open_tab(dialog)
    if tab is None or tab.get_name() != "Page Setup":
        return None
    return next((n for n in nodes(tab) if n.get_role_name() == "spin button"), None)


def state(dialog):
    table = printer_table(dialog)
    cells = printer_cells(table) if table is not None else []
    tab = open_tab(dialog)
    spin = scale_spin(dialog)
    return {
        "printers": [cell.get_name() for _, cell in cells],
        "selected": next((cell.get_name() for _, cell in cells if is_selected(cell)), None),
        "tab": tab.get_name() if tab is not None else None,
        "scale": Atspi.Value.get_current_value(spin) if spin is not None else None,
    }


def select_printer(dialog, name):
    table = printer_table(dialog)
    for row, cell in printer_cells(table) if table is not None else []:
        if cell.get_name() == name:
            return Atspi.Table.add_row_selection(table, row)
    return False


def select_tab(dialog, name):
    tabs = tab_list(dialog)
    for i in range(tabs.get_child_count() if tabs is not None else 0):
        if tabs.get_child_at_index(i).get_name() == name:
            return Atspi.Selection.select_child(tabs, i)
    return False


def set_scale(dialog, percent):
    spin = scale_spin(dialog)
    return spin is not None and Atspi.Value.set_current_value(spin, float(percent))


def press(dialog, label):
    for node in nodes(dialog):
        if node.get_role_name() == "push button" and node.get_name() == label:
            return Atspi.Action.do_action(node, 0)
    return False


def main():
    pid, command, *arguments = sys.argv[1:]
    dialog = dialog_of(int(pid))
    if command == "state":
        print(json.dumps(state(dialog) if dialog is not None else None))
        return 0
    actions = {"select-printer": select_printer, "open-tab": select_tab,
               "set-scale": set_scale, "press": press}
    if dialog is None:
        print("no print dialog")
        return 1
    if not actions[command](dialog, *arguments):
        print(f"{command} {' '.join(arguments)}: not done")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
