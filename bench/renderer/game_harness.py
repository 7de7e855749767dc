"""The end-to-end harness, set up to run a build's game: both renderer scripts start the real
game under Xvfb through it, with the build's own X helpers."""
import importlib
import os
import sys


def harness_for(build):
    """The harness module, reading the build's program, assets and X helpers."""
    build = os.path.abspath(build)
    e2e = os.path.join(build, "tests", "e2e")
    os.environ.update({
        "SKARNEL_BIN": os.path.join(build, "skarnel"),
        "SKARNEL_ASSETS": os.path.join(build, "assets"),
        "SKARNEL_XCLOSE": os.path.join(e2e, "xclose"),
        "SKARNEL_XSWEEP": os.path.join(e2e, "xsweep"),
        "SKARNEL_XWAITSCREEN": os.path.join(e2e, "xwaitscreen"),
    })
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "tests", "e2e"))
    # Imported only now: the harness reads the variables set above.
    return importlib.import_module("harness")
