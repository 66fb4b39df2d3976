"""What both model converters do last: put the converted nodes into an ONNX model of the
opset they target, drop every node and initializer the outputs do not depend on
(unused initializers would make the files about twice as large), check it and write it."""

import sys

import onnx
from onnx import helper


class ConversionError(Exception):
    """The source model uses something the converter cannot express."""


def write_converted(source, target, convert):
    """Writes the checked model that convert() gives to target, and answers the exit
    status: 0, or 1 with the reason on stderr when the model cannot be converted."""
    try:
        converted = convert()
        onnx.checker.check_model(converted)
    except ConversionError as error:
        print(f"{source}: {error}", file=sys.stderr)
        return 1
    with open(target, "wb") as out:
        out.write(converted.SerializeToString())
    return 0


def finished_model(nodes, inputs, outputs, initializers, opset, producer):
    graph = helper.make_graph(nodes, "converted", inputs, outputs, initializer=initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)],
                              producer_name=producer)
    model.ir_version = 7
    return prune(model)


def prune(model):
    """Keeps only the nodes and initializers that the outputs depend on."""
    graph = model.graph
    needed = {o.name for o in graph.output}
    kept = []
    for node in reversed(list(graph.node)):
        if any(o in needed for o in node.output):
            kept.append(node)
            needed.update(i for i in node.input if i)
    kept.reverse()
    initializers = [t for t in graph.initializer if t.name in needed]
    del graph.node[:]
    graph.node.extend(kept)
    del graph.initializer[:]
    graph.initializer.extend(initializers)
    return model
