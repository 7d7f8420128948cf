#!/usr/bin/env python3
"""Builds the delivered print templates from their sources.

    make-templates.py SOURCE_DIR OUTPUT_DIR

SOURCE_DIR/documents holds the document templates, one source per delivered file:
flat ODF text (.fods for a delivered .xls, .fodt for a delivered .doc) and report
templates of the program's engine (.frf, XML text). They are written into the four
tax sets OUTPUT_DIR/00, 01, 10 and 11 (first digit: the own firm pays VAT, second: the
second tax). A source keeps set-dependent parts between comments:

    <!--IF VAT-->...<!--END-->     only where VAT is paid (sets 10, 11)
    <!--IF NOVAT-->...<!--END-->   only where it is not (00, 01)
    <!--IF NR-->...<!--END-->      only with the second tax (01, 11)
    <!--IF NONR-->...<!--END-->    only without it (00, 10)

SOURCE_DIR/reports holds the report templates, written into OUTPUT_DIR/report the same
way (without set parts).

A spreadsheet cell that holds nothing but one amount, price or quantity placeholder
becomes a number when the program fills it, so it is given the format the printed
document shows: two decimals for amounts, at least two (up to four) for prices and
quantities; a cell of one date placeholder gets the date as dd.mm.yyyy, and a cell of
one code, account or number placeholder is formatted as text, so that a code keeps its
leading zeros. These formats are Ukrainian whatever the office's own language: a decimal
comma.

Office sources are converted by LibreOffice (soffice, headless, a profile of its own).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SETS = ("00", "01", "10", "11")
KINDS = {".fods": ("xls", "xls:MS Excel 97"), ".fodt": ("doc", "doc:MS Word 97")}
BLOCK = re.compile(r"<!--IF (VAT|NOVAT|NR|NONR)-->(.*?)<!--END-->", re.S)


def keep(tag, set_code):
    vat, nr = set_code[0] == "1", set_code[1] == "1"
    return {"VAT": vat, "NOVAT": not vat, "NR": nr, "NONR": not nr}[tag]


def for_set(text, set_code):
    return BLOCK.sub(lambda m: m.group(2) if keep(m.group(1), set_code) else "", text)


# Placeholder names (without the goods line number) whose value is a number, a date or a
# code to be kept as written.
AMOUNT = re.compile(r"Сумм|Сума|Всего|Остаток|КоррНДС$")
FINE_AMOUNT = re.compile(r"Цена|Количество")
NOT_A_NUMBER = re.compile(r"Словами|Свид|НомерСтроки|Процент")
DATE = re.compile(r"Дата|Срок|Истекания|Годности")
CODE = re.compile(r"Код|МФО|НалогНомер|Свид|Счет$|КоррСчет|Номер$|Телефон|ПаспортНомер|ПаспортСерия")
UKRAINIAN = 'number:language="uk" number:country="UA"'
NUMBER_STYLES = {
    "n2": '<number:number-style style:name="N2" %s><number:number number:decimal-places="2" '
          'number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>' % UKRAINIAN,
    "n4": '<number:number-style style:name="N4" %s><number:number number:decimal-places="4" '
          'number:min-decimal-places="2" number:min-integer-digits="1"/></number:number-style>' % UKRAINIAN,
    "d": '<number:date-style style:name="D" %s><number:day number:style="long"/><number:text>.</number:text>'
         '<number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/>'
         '</number:date-style>' % UKRAINIAN,
    "t": '<number:text-style style:name="T" %s><number:text-content/></number:text-style>' % UKRAINIAN,
}
LONE_PLACEHOLDER = re.compile(r'<table:table-cell ([^>]*)><text:p>_([^_<>()]+)_</text:p></table:table-cell>')
CELL_STYLE = r'<style:style style:name="%s" style:family="table-cell"'


def number_kind(placeholder):
    name = re.sub(r"(\d+|NNN)$", "", placeholder)
    if name.endswith("Словами"):
        return None
    if DATE.search(name):
        return "d"
    if CODE.search(name):
        return "t"
    if NOT_A_NUMBER.search(name):
        return None
    if FINE_AMOUNT.search(name):
        return "n4"
    if AMOUNT.search(name):
        return "n2"
    return None


def number_formats(text):
    """Gives the cells of lone numeric placeholders a number format (see above)."""
    wanted = set()

    def cell(m):
        attrs, placeholder = m.group(1), m.group(2)
        kind = number_kind(placeholder)
        style = re.search(r'table:style-name="([^"]+)"', attrs)
        if not kind or not style or not re.search(CELL_STYLE % re.escape(style.group(1)), text):
            return m.group(0)
        # A cell whose style names its own format keeps it.
        if re.search(r'%s[^>]*style:data-style-name=' % (CELL_STYLE % re.escape(style.group(1))), text):
            return m.group(0)
        wanted.add((style.group(1), kind))
        attrs = attrs.replace(style.group(0), 'table:style-name="%s-%s"' % (style.group(1), kind))
        return '<table:table-cell %s><text:p>_%s_</text:p></table:table-cell>' % (attrs, placeholder)

    text = LONE_PLACEHOLDER.sub(cell, text)
    if not wanted:
        return text
    added = [NUMBER_STYLES[k] for k in sorted({k for _, k in wanted})]
    for style, kind in sorted(wanted):
        m = re.search(r'%s[^>]*?(?:/>|>.*?</style:style>)' % (CELL_STYLE % re.escape(style)), text, re.S)
        copy = m.group(0).replace('style:name="%s"' % style, 'style:name="%s-%s" style:data-style-name="%s"'
                                  % (style, kind, kind.upper()), 1)
        added.append(copy)
    text = text.replace("<office:automatic-styles>", "<office:automatic-styles>\n  " + "\n  ".join(added), 1)
    if "xmlns:number=" not in text:
        text = text.replace("<office:document ", '<office:document xmlns:number='
                            '"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" ', 1)
    return text


def convert(sources, out_dir, filter_name, work):
    """Converts every source into out_dir in one run of the office program."""
    if not sources:
        return
    profile = "file://" + os.path.join(work, "profile")
    cmd = ["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
           "--convert-to", filter_name, "--outdir", out_dir] + sources
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=900)


def build(source_dir, output_dir):
    work = tempfile.mkdtemp(prefix="vedarii-templates-")
    try:
        jobs = []   # (set folder, source folder, transform)
        documents = os.path.join(source_dir, "documents")
        for set_code in SETS:
            jobs.append((set_code, documents, lambda text, s=set_code: for_set(text, s)))
        jobs.append(("report", os.path.join(source_dir, "reports"), lambda text: text))
        # Every office source of every set is staged under a name of its own ("<set>-<name>"),
        # so that one start of the office program converts them all for each filter.
        stage = os.path.join(work, "stage")
        converted = os.path.join(work, "converted")
        os.makedirs(stage)
        os.makedirs(converted)
        staged = {kind: [] for kind in KINDS}   # suffix: [(staged path, target folder, base name)]
        for folder, src, transform in jobs:
            target = os.path.join(output_dir, folder)
            os.makedirs(target, exist_ok=True)
            for name in sorted(os.listdir(src)):
                base, suffix = os.path.splitext(name)
                with open(os.path.join(src, name), encoding="utf-8") as f:
                    text = transform(f.read())
                if suffix == ".frf":
                    with open(os.path.join(target, name), "w", encoding="utf-8") as f:
                        f.write(text)
                elif suffix in KINDS:
                    if suffix == ".fods":
                        text = number_formats(text)
                    path = os.path.join(stage, folder + "-" + name)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                    staged[suffix].append((path, target, base))
        for suffix, items in staged.items():
            convert([path for path, _, _ in items], converted, KINDS[suffix][1], work)
            extension = "." + KINDS[suffix][0]
            for path, target, base in items:
                made = os.path.join(converted, os.path.splitext(os.path.basename(path))[0] + extension)
                if not os.path.isfile(made):
                    sys.exit("make-templates: %s was not made" % os.path.join(target, base + extension))
                shutil.move(made, os.path.join(target, base + extension))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build(sys.argv[1], sys.argv[2])
