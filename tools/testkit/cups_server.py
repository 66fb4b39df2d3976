"""A private CUPS server on loopback for print tests and benchmarks.

Everything lives in one temporary folder (configuration, spool, logs); the server listens
on 127.0.0.1 at a free port and on a socket inside that folder, and is stopped by its own
process id when the context ends. Queues are built from real printer descriptions
(Gutenprint drivers and the cups-filters generic PDF printer) with a file: device, so jobs
complete without hardware and their spooled documents stay readable.

    with PrivateCups() as cups:
        cups.add_queue("Canon_SELPHY_CP1500", description="Canon SELPHY CP1500",
                       model=SELPHY_MODEL)
        env = cups.env()          # CUPS_SERVER for clients
        jobs = cups.jobs()        # what the server received

Needs root (cupsd runs its filters as the lp user) and the packages cups, cups-client,
cups-filters and printer-driver-gutenprint.
"""

import os
import re
import shutil
import socket
import subprocess
import tempfile

from waiting import WaitTimeout, wait_until

SELPHY_MODEL = "gutenprint.5.3://canon-cp1300/expert"
INKJET_MODEL = "gutenprint.5.3://bjc-PIXMA-iP110/expert"
GENERIC_PDF_MODEL = "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd"

_GET_JOB_TEST = """{
    NAME "Get-Job-Attributes"
    OPERATION Get-Job-Attributes
    GROUP operation-attributes-tag
    ATTR charset attributes-charset utf-8
    ATTR naturalLanguage attributes-natural-language en
    ATTR uri printer-uri $uri
    ATTR integer job-id $job_id
    ATTR name requesting-user-name root
    ATTR keyword requested-attributes all
    STATUS successful-ok
}
"""


def _free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class PrivateCups:
    def __init__(self):
        self.root = None
        self.port = None
        self._proc = None

    # -- lifecycle ---------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self._proc and self._proc.poll() is None:
            self._proc.terminate()
            try:
                self._proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        self._proc = None
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None
        return False

    def _start(self):
        self.root = tempfile.mkdtemp(prefix="modaro-cups-")
        # cupsd's filters run as lp and must reach the spool through the folder.
        os.chmod(self.root, 0o755)
        for sub in ("etc", "spool/tmp", "cache", "state", "log", "run", "out"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        self.port = _free_port()
        root = self.root
        with open(os.path.join(root, "etc/cupsd.conf"), "w") as conf:
            conf.write(
                "LogLevel info\n"
                f"Listen 127.0.0.1:{self.port}\n"
                f"Listen {root}/run/cups.sock\n"
                "Browsing No\nBrowseLocalProtocols none\nDefaultAuthType None\n"
                "WebInterface No\nMaxJobs 0\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
        with open(os.path.join(root, "etc/cups-files.conf"), "w") as conf:
            conf.write(
                f"ServerRoot {root}/etc\nRequestRoot {root}/spool\nTempDir {root}/spool/tmp\n"
                f"CacheDir {root}/cache\nStateDir {root}/state\nPrintcap {root}/state/printcap\n"
                "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                "DocumentRoot /usr/share/cups/doc-root\n"
                f"AccessLog {root}/log/access_log\nErrorLog {root}/log/error_log\n"
                f"PageLog {root}/log/page_log\n"
                "FileDevice Yes\nUser lp\nGroup lp\nSystemGroup root lpadmin\n")
        subprocess.run(["chown", "-R", "root:lp", root], check=True)
        os.chmod(os.path.join(root, "spool"), 0o711)
        os.chmod(os.path.join(root, "spool/tmp"), 0o1770)
        os.chmod(os.path.join(root, "out"), 0o777)
        self._proc = subprocess.Popen(
            ["cupsd", "-f", "-c", f"{root}/etc/cupsd.conf", "-s", f"{root}/etc/cups-files.conf"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def answering():
            if self._proc.poll() is not None:
                raise RuntimeError("cupsd ended at start; see " + root + "/log/error_log")
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.5):
                return True

        try:
            wait_until(answering, 20, f"cupsd answering on port {self.port}", interval=0.05)
        except WaitTimeout:
            if self._proc.poll() is not None:
                raise RuntimeError("cupsd ended at start; see " + root + "/log/error_log")
            raise

    # -- clients -----------------------------------------------------------
    @property
    def server(self):
        return f"127.0.0.1:{self.port}"

    def env(self, base=None):
        env = dict(base if base is not None else os.environ)
        env["CUPS_SERVER"] = self.server
        return env

    def _run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=60,
                              **kwargs)

    def add_queue(self, name, model, description=None, default=False, device=None,
                  enabled=True):
        """Adds a queue. A disabled queue accepts and keeps jobs without running its filters,
        which is all most tests need and saves the machine's time."""
        argv = ["lpadmin", "-p", name, "-E", "-v", device or "file:/dev/null", "-m", model]
        if description:
            argv += ["-D", description]
        result = self._run(argv)
        if result.returncode != 0:
            raise RuntimeError(f"lpadmin {name}: {result.stderr.strip()}")
        if default:
            self._run(["lpadmin", "-d", name], check=True)
        if not enabled:
            self._run(["cupsdisable", name], check=True)
        return name

    def remove_queue(self, name):
        self._run(["lpadmin", "-x", name], check=True)

    def set_default(self, name):
        self._run(["lpadmin", "-d", name], check=True)

    def out_path(self, file_name):
        """A file inside the server's folder that a file: device may write."""
        return os.path.join(self.root, "out", file_name)

    def job_ids(self):
        """Ids of every job the server holds (pending, held or completed), oldest first."""
        result = self._run(["lpstat", "-W", "all", "-o"])
        ids = []
        for line in result.stdout.splitlines():
            match = re.match(r"^(\S+)-(\d+)\s", line)
            if match:
                ids.append((int(match.group(2)), match.group(1)))
        return sorted(ids)

    def job_attributes(self, job_id, queue):
        """All attributes of one job as a dict from name to its printed value."""
        test_file = os.path.join(self.root, "get-job.test")
        if not os.path.exists(test_file):
            with open(test_file, "w") as out:
                out.write(_GET_JOB_TEST)
        uri = f"ipp://127.0.0.1:{self.port}/printers/{queue}"
        result = self._run(["ipptool", "-tv", "-d", f"job_id={job_id}", uri, test_file])
        attributes = {}
        for line in result.stdout.splitlines():
            match = re.match(r"^\s+(\S+) \(([^)]*)\) = (.*)$", line)
            if match:
                attributes[match.group(1)] = match.group(3).strip()
        return attributes

    def spooled_document(self, job_id):
        """The path of the first document cupsd spooled for this job."""
        return os.path.join(self.root, "spool", "d%05d-001" % job_id)


def pdf_page_sizes(path):
    """The size in points of every page of a PDF, with pdfinfo (poppler-utils)."""
    result = subprocess.run(["pdfinfo", "-f", "1", "-l", "9999", path], capture_output=True,
                            text=True, timeout=60)
    sizes = []
    for line in result.stdout.splitlines():
        match = re.match(r"^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts", line)
        if match:
            sizes.append((float(match.group(1)), float(match.group(2))))
    return sizes
