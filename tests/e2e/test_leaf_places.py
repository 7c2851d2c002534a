"""Every leaf of the program's own tree has each place a leaf needs outside
the C++ code: a route in the development node (which must answer every
request the tree can send), an entry in the end-to-end tree (tree.py), a
case among the leaves run against a scripted node (test_leaves.py) and,
when it needs inputs, a case in MissingInput.CASES. The leaves come from the
program itself (tests/list_leaves.cpp); the C++ places (the table test's row,
the manual text, a sound row) are checked by EveryLeaf in
commands/command_tree_test.cpp. Each fault names the leaf and what it lacks.
"""

import os
import runpy
import subprocess
import unittest

import test_leaves
import tree
from test_parse_errors import MissingInput

DEVNODE = os.path.join(os.path.dirname(__file__), "..", "..", "devnode", "devnode.py")


def devnode_routes():
    # Run as a module, not as a program: the node is loaded, never started.
    return set(runpy.run_path(DEVNODE)["ROUTES"])


def program_leaves():
    """(path, method, operation, needs inputs) of every leaf, as the program runs them."""
    out = subprocess.run([os.environ["E2E_LIST_LEAVES"]], check=True, capture_output=True,
                         text=True).stdout
    leaves = []
    for line in out.splitlines():
        path, request, inputs = line.split("\t")
        method, _, operation = request.partition(" ")
        leaves.append((path, method, operation, inputs == "inputs"))
    return leaves


def run_cases():
    """The argument lists of the leaves that test_leaves.py runs."""
    return [args for args, *_ in test_leaves.LEAVES] + \
        [args for args, _ in test_leaves.Layouts.COMMANDS]


def missing_places(leaves, routes, tree_leaves, cases, runs):
    """Each fault of the leaves against the places they need, as one line."""
    faults = []
    in_tree = {leaf.path.split(" ", 1)[1]: leaf for leaf in tree_leaves}
    with_case = {" ".join(args[:2]) for args in cases}
    for path, method, operation, needs_inputs in leaves:
        name = f"leaf `{path}`: "
        if method == "-":
            faults.append(name + "sends no request, bare or with one or two arguments")
        elif (method, operation) not in routes:
            faults.append(name + f"no route in devnode/devnode.py ROUTES for "
                                 f"{method} /api/v1/{operation}")
        if not any(args[:len(path.split())] == path.split() for args in runs):
            faults.append(name + "no case in tests/e2e/test_leaves.py LEAVES or "
                                 "Layouts.COMMANDS")
        if path not in in_tree:
            faults.append(name + "no entry in tests/e2e/tree.py")
        elif needs_inputs != bool(in_tree[path].missing):
            faults.append(name + ("needs inputs, but tests/e2e/tree.py gives it no missing-input "
                                  "message" if needs_inputs else "needs no inputs, but "
                                  "tests/e2e/tree.py gives it a missing-input message"))
        if needs_inputs and path not in with_case:
            faults.append(name + "no missing-input case in tests/e2e/test_parse_errors.py "
                                 "MissingInput.CASES")
    paths = {path for path, _, _, _ in leaves}
    with_inputs = {path for path, _, _, needs_inputs in leaves if needs_inputs}
    faults += [f"tests/e2e/tree.py: `{path}` is no leaf of the program"
               for path in sorted(set(in_tree) - paths)]
    faults += [f"tests/e2e/test_parse_errors.py MissingInput.CASES: `{path}` is no leaf of the "
               f"program that needs inputs" for path in sorted(with_case - with_inputs)]
    return faults


class EveryLeaf(unittest.TestCase):
    def test_has_its_route_its_tree_entry_and_its_missing_input_case(self):
        leaves = program_leaves()
        self.assertGreater(len(leaves), 0)
        faults = missing_places(leaves, devnode_routes(), tree.leaves(), MissingInput.CASES,
                                run_cases())
        self.assertEqual(faults, [], "\n" + "\n".join(faults))

    def test_names_each_missing_place(self):
        leaves = [("peer connect", "POST", "connect", True), ("topic list", "GET", "topics", False)]
        faults = missing_places(leaves, {("GET", "topics")}, [tree.find("topic list")], [],
                                [["topic", "list"]])
        self.assertEqual(faults, [
            "leaf `peer connect`: no route in devnode/devnode.py ROUTES for POST /api/v1/connect",
            "leaf `peer connect`: no case in tests/e2e/test_leaves.py LEAVES or Layouts.COMMANDS",
            "leaf `peer connect`: no entry in tests/e2e/tree.py",
            "leaf `peer connect`: no missing-input case in tests/e2e/test_parse_errors.py "
            "MissingInput.CASES",
        ])


if __name__ == "__main__":
    unittest.main()
