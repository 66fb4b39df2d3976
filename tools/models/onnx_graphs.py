"""What both model converters do last: put the converted nodes into an ONNX model of the
opset they target, and drop every node and initializer the outputs do not depend on
(unused initializers would make the files about twice as large)."""

from onnx import helper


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
