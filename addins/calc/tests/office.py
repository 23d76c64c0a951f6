"""A headless office for the add-in's tests: an unprivileged user, a throwaway profile with the extension
installed, flat documents written from tables of cells, and their conversion to CSV.

The office refuses to install extensions for root, so a test started as root makes the user
elmerge-office if it is missing, copies what it needs into a folder that user can read and runs itself
again as that user."""

import csv
import datetime
import io
import os
import pathlib
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
from xml.sax.saxutils import escape, quoteattr

USER = "elmerge-office"
SOFFICE = "soffice"
UNOPKG = "unopkg"


def run_unprivileged(script, kit_files, arguments):
    """Runs script again as USER with arguments, in a fresh folder beside this folder's scripts and a copy
    of each kit_files path (name -> path); {name} in arguments stands for the copy, {work} for a folder to
    work in. Returns the exit status."""
    try:
        pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", USER],
                       check=True)
    kit = pathlib.Path(tempfile.mkdtemp(prefix="elementmerge-calc-"))
    try:
        shutil.copytree(pathlib.Path(__file__).parent, kit / "tests")
        shutil.copy2(script, kit / "tests")
        copies = {}
        for name, path in kit_files.items():
            copies[name] = str(kit / pathlib.Path(path).name)
            shutil.copy2(path, copies[name])
        (kit / "work").mkdir()
        subprocess.run(["chown", "-R", USER, str(kit)], check=True)
        kit.chmod(0o755)
        command = ["runuser", "-u", USER, "--", "env", f"HOME={kit / 'work'}", sys.executable,
                   str(kit / "tests" / pathlib.Path(script).name)]
        command += [argument.format(**copies, work=kit / "work") for argument in arguments]
        return subprocess.run(command, cwd=kit).returncode
    finally:
        if os.environ.get("ELEMENTMERGE_KEEP_OFFICE_WORK"):  # to look into a failure
            print(f"left in {kit}")
        else:
            shutil.rmtree(kit, ignore_errors=True)


class Office:
    """A profile of its own in work/profile with the extension installed."""

    def __init__(self, work, oxt):
        self.work = pathlib.Path(work)
        self.profile = self.work / "profile"
        self.env_option = "-env:UserInstallation=" + self.profile.as_uri()
        # A fresh profile must exist before an extension is added to it, or the registration is lost.
        subprocess.run([SOFFICE, "--headless", "--terminate_after_init", self.env_option], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        subprocess.run([UNOPKG, "add", "-f", str(oxt), self.env_option], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def convert_to_csv(self, documents, out_dir):
        """Converts the documents' first sheets to CSV files in out_dir; returns name -> rows."""
        subprocess.run([SOFFICE, "--headless", self.env_option, "--convert-to", "csv", "--outdir", str(out_dir)]
                       + [str(d) for d in documents], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        return {pathlib.Path(d).stem: read_csv((pathlib.Path(out_dir) / (pathlib.Path(d).stem + ".csv")).read_text())
                for d in documents}


def read_csv(text):
    """The rows of CSV text, each without its empty fields at the end, and without empty rows at the end."""
    return read_csv_rows(csv.reader(io.StringIO(text)))


def read_csv_rows(fields):
    rows = [trim(row) for row in fields]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def trim(row):
    row = list(row)
    while row and row[-1] == "":
        row.pop()
    return row


# Flat documents ------------------------------------------------------------------------------------------

_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
"""
_TAIL = "</office:spreadsheet></office:body></office:document>\n"


def is_iso_date(text):
    try:
        datetime.date.fromisoformat(text)
        return len(text) == 10
    except ValueError:
        return False


def value_cell(text):
    """A cell for a CSV field: ISO dates as dates, numbers as numbers, the rest as texts, empty as empty."""
    if text == "":
        return "<table:table-cell/>"
    if is_iso_date(text):
        return f'<table:table-cell office:value-type="date" office:date-value="{text}"/>'
    try:
        float(text)
        return f'<table:table-cell office:value-type="float" office:value="{text}"/>'
    except ValueError:
        return text_cell(text)


def text_cell(text):
    return f'<table:table-cell office:value-type="string"><text:p>{escape(text)}</text:p></table:table-cell>'


def formula_cell(formula, rows=0, columns=0):
    span = (f' table:number-matrix-columns-spanned="{columns}" table:number-matrix-rows-spanned="{rows}"'
            if rows else "")
    return f'<table:table-cell table:formula={quoteattr("of:=" + formula)}{span}/>'


def table(name, rows):
    """A sheet of rows, each a list of cell elements."""
    body = "".join("<table:table-row>" + "".join(cells) + "</table:table-row>\n" for cells in rows)
    return f'<table:table table:name="{name}">\n{body}</table:table>\n'


def data_sheet(series_texts, header_rows=1):
    """The Data sheet: each series' CSV side by side, one empty column between them. Returns the sheet
    and each series' range, as [Data.A1:B8]."""
    blocks = [list(csv.reader(io.StringIO(text))) for text in series_texts]
    height = max(len(block) for block in blocks)
    rows = [[] for _ in range(height)]
    ranges = []
    column = 0
    for block in blocks:
        width = max(len(row) for row in block)
        ranges.append(f"[Data.{column_name(column)}1:{column_name(column + width - 1)}{len(block)}]")
        for r in range(height):
            fields = block[r] if r < len(block) else []
            fields = fields + [""] * (width - len(fields))
            header = r < header_rows
            rows[r] += [text_cell(f) if header and f else value_cell(f) for f in fields] + ["<table:table-cell/>"]
        column += width + 1
    return table("Data", rows), ranges


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def document(sheets, null_date=None):
    settings = ""
    if null_date:
        settings = ('<table:calculation-settings><table:null-date table:date-value="'
                    f'{null_date}"/></table:calculation-settings>\n')
    return _HEAD + settings + "".join(sheets) + _TAIL


def call(function, options, ranges, live_file=None):
    """The formula text of a call of one of the add-in's functions."""
    arguments = ['"' + options.replace('"', '""') + '"']
    if live_file is not None:
        arguments.append('"' + live_file + '"')
    return f"ORG.ELEMENTMERGE.MERGEFUNCTIONS.{function}(" + ";".join(arguments + ranges) + ")"


class Listening:
    """A headless office accepting UNO connections on a pipe of its own, and a client connected to it."""

    def __init__(self, office_with_profile, name):
        import uno  # Debian's office bridge, in /usr/bin/python3
        self.uno = uno
        self.pipe = f"elementmerge_{name}_{os.getpid()}"
        self.process = subprocess.Popen(
            [SOFFICE, "--headless", "--invisible", "--norestore", "--nologo", office_with_profile.env_option,
             f"--accept=pipe,name={self.pipe};urp;"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 60
        while True:
            try:
                self.context = resolver.resolve(f"uno:pipe,name={self.pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:  # not listening yet
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.process.kill()
                    raise
                time.sleep(0.1)
        self.desktop = self.context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                             self.context)

    def load(self, path):
        hidden = self.uno.createUnoStruct("com.sun.star.beans.PropertyValue")
        hidden.Name, hidden.Value = "Hidden", True
        return self.desktop.loadComponentFromURL(pathlib.Path(path).as_uri(), "_blank", 0, (hidden,))

    def terminate(self, timeout):
        """Ends the office; True when it went within timeout seconds."""
        try:
            self.desktop.terminate()
        except Exception:  # the bridge goes with the office
            pass
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return False
