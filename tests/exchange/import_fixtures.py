"""Files another program wrote, for the import window's tests.

xls PATH: a workbook whose first sheet holds captions, a number, a date and text (a second
sheet that must not be read); goods PATH: a goods workbook; rcukru PATH: the national
bank's list of banks in code page 866, names and MFO in columns 13 and 14; rcukru0 PATH: the
same list as DOS programs wrote it, without its language-driver byte; dos866 PATH: two firms
in code page 866 without a language-driver byte, the first with an empty note; firms1251
PATH: two firms in code page 1251 with a memo column, so the table has its memo file (.DBT
beside FIRMS.DBF); firmsaddr PATH: two firms in code page 1251, each with its whole address in
one column ADDR; firmsjoin PATH: two firms in code page 1251 as another program lists them,
with the contact person, the manager and the client group beside the name; firmsutf8 PATH: two
firms in UTF-8, the header marking it as this library does (0xF0); firmsutf8_0 PATH: the same
table without that mark; csvutf8 PATH: the same two firms as a tab-separated text in UTF-8, as
a spreadsheet saves one today; typed PATH: three firms in code page 1251 with a flag, a date
and a whole number each, some of them left without a value; firms31 PATH: 31 firms in code page
1251 with a contact person and a telephone each; codepages FOLDER: firms (name,
code, city) as DOS and Windows programs wrote them in code pages 1125, 866 and 1251, each as a
";"-separated text and as a DBF table of its own writing, and files that mix pages, with
manifest.json naming each file's page, kind and records as the page spells them; wizardpages
FOLDER: the import window's firms in the two DOS pages (below); padded PATH: a table whose cells are
filled with blanks and NULs; cell_ends FOLDER: tables whose cells end in a control byte; broken_line
PATH: a table whose text cell holds a line end inside its text;
wizardcontrols FOLDER: the import window's firms with control characters in their values;
wizardadvice FOLDER: files whose refusal advises a change, each beside the file the advice makes;
wizardxls FOLDER: workbooks of the import window's firms, clean and with control characters in
their cells; wizard0x98 FOLDER: firms in CP1251 with the one byte it leaves undefined;
mixedrecords FOLDER: files mixing the two DOS pages, six records of one against one of the other,
and as many lines of each.
"""
import datetime
import sys


def xls(path):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Дані")
    date = xlwt.easyxf(num_format_str="DD.MM.YYYY")
    for c, caption in enumerate(["Назва", "Ціна", "Дата"]):
        sheet.write(0, c, caption)
    sheet.write(1, 0, "Болт М8")
    sheet.write(1, 1, 1234.5)
    sheet.write(1, 2, datetime.date(2024, 3, 5), date)
    sheet.write(2, 0, "Гайка")
    sheet.write(2, 1, 7)
    other = book.add_sheet("Інше")
    other.write(0, 0, "не читати")
    book.save(path)


def goods(path):
    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Товари")
    rows = [["Назва", "Ціна", "Од"], ["Пилка", 120.5, "шт"], ["Рубанок", 450, "шт"]]
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
    book.save(path)


def unmark(path):
    # DOS programs left the language-driver byte of the header 0.
    with open(path, "r+b") as f:
        f.seek(29)
        f.write(b"\0")


def rcukru(path):
    import dbf
    fields = "; ".join(["F%02d C(10)" % i for i in range(1, 13)] + ["NAME C(60)", "MFO C(6)"])
    table = dbf.Table(path, fields, codepage="cp866", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    # The bank's own letters: Ў ў Ї ї ° ∙ in code page 866, which stand for І і Є є Ї ї.
    odd = bytes([0xF6, 0xF7, 0xF4, 0xF5, 0xF8, 0xF9]).decode("cp866")
    for mfo, name in [("300001", odd + " банк"), ("300002", "Другий банк")]:
        table.append(tuple([""] * 12 + [name, mfo]))
    table.close()


def rcukru0(path):
    rcukru(path)
    unmark(path)


def dos866(path):
    import dbf
    table = dbf.Table(path, "F_SNAME C(40); F_B_CODE C(10); F_NOTES C(20)", codepage="cp866", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("ФОП Шевченко", "12345678", ""))
    table.append(("ТОВ Їжак", "87654321", "Ш-46"))
    table.close()
    unmark(path)


def firms1251(path):
    import dbf
    table = dbf.Table(path, "F_SNAME C(40); F_B_CODE C(10); F_NOTES M", codepage="cp1251", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("ТОВ Їжак", "12345678", "Постачальник з 2019 року"))
    table.append(("ФОП Шевченко", "87654321", "Оплата щомісяця"))
    table.close()


def firmsaddr(path):
    import dbf
    table = dbf.Table(path, "F_SNAME C(40); ADDR C(120)", codepage="cp1251", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("ТОВ Їжак", "вул. Січових Стрільців, 12, Київ"))
    table.append(("ФОП Шевченко", "просп. Свободи, 3, Львів"))
    table.close()


def firmsjoin(path):
    import dbf
    table = dbf.Table(path, "F_SNAME C(40); CONTACT C(40); MANAGER C(30); GRP C(30)", codepage="cp1251",
                      dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("ТОВ Їжак", "Ганна Коваль", "Оксана", "Гуртові"))
    table.append(("ФОП Шевченко", "Тарас Шевченко", "Петро", "Роздріб"))
    table.close()


UTF8_FIRMS = [("ТОВ Соняхи", "12345678"), ("ФОП Їжакевич", "87654321")]


def firmsutf8(path):
    import dbf
    table = dbf.Table(path, "F_SNAME C(40); F_B_CODE C(10)", codepage="utf8", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    for row in UTF8_FIRMS:
        table.append(row)
    table.close()


def firmsutf8_0(path):
    firmsutf8(path)
    unmark(path)


def firms31(path):
    """31 firms in CP1251, its page in the header, as python3-dbf writes a table: name, code, city,
    and a contact person with a telephone."""
    import dbf
    table = dbf.Table(path, "NAME C(60); CODE C(10); CITY C(40); CONTACT C(40); TEL C(20)", codepage="cp1251",
                      dbf_type="db3")
    table.open(dbf.READ_WRITE)
    cities = ["Київ", "Львів", "Одеса", "Біла Церква", "Житомир", "Ірпінь"]
    for i in range(1, 32):
        table.append(("ТОВ «Зоря-%02d»" % i, "%08d" % (30000000 + i), cities[i % len(cities)], "Коваль Ганна %d" % i,
                      "+380 44 123 45 %02d" % i))
    table.close()


def typed(path):
    import dbf
    table = dbf.Table(path, "F_SNAME C(20); ACTIVE L; SINCE D; STAFF N(5,0)", codepage="cp1251", dbf_type="db3")
    table.open(dbf.READ_WRITE)
    table.append(("ТОВ Мрія", True, datetime.date(2024, 3, 5), 12))
    table.append(("ФОП Шевченко", False, None, None))
    table.append(("ПП Гамма", None, datetime.date(1999, 12, 31), 0))
    table.close()


def csvutf8(path):
    import csv
    with open(path, "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f, delimiter="\t", lineterminator="\r\n")
        writer.writerows(UTF8_FIRMS)


UKRAINIAN_FIRMS = [
    ["ФОП Іваненко Ігор", "3012345678", "Рівне"],
    ["ТОВ «Ґранд Євробуд»", "30123456", "Біла Церква"],
    ["ПП Їжакевич Єва", "12345678", "Житомир"],
    ["ФОП Ґудзь Іван", "2345678901", "Кривий Ріг"],
    ["ТОВ Київ-Поділля", "87654321", "Київ"],
]
RUSSIAN_FIRMS = [
    ["ООО Рыбка", "30123456", "Москва"],
    ["ИП Щукин Эдуард", "2345678901", "Екатеринбург"],
    ["ЗАО Ёлка", "12345678", "Харьков"],
]
LATIN_FIRMS = [
    ["Acme LLC", "12345678", "Ні"],
    ["Global Media LLC", "30123456", "Ні"],
    ["Intel Ukraine", "87654321", "Ні"],
]
# What DOS programs wrote for letters and signs their page has not: CP866 has no І і Ґ ґ,
# neither DOS page has the typographic quotes.
DOS_FIT = {"cp866": str.maketrans({"І": "I", "і": "i", "Ґ": "Г", "ґ": "г", "«": '"', "»": '"'}),
           "cp1125": str.maketrans({"«": '"', "»": '"'}), "cp1251": {}}


def dbf_table(fields, records, driver):
    """A dBase III table written here byte by byte, as a DOS program wrote one: fields (name, width)
    of characters, or (name, width, type, decimals); each record's cells given as bytes, filled with
    blanks to their columns' widths (a number's on its left)."""
    import struct
    fields = [f if len(f) == 4 else (f[0], f[1], "C", 0) for f in fields]
    header_size = 32 + 32 * len(fields) + 1
    record_size = 1 + sum(f[1] for f in fields)
    header = bytearray(struct.pack("<BBBBIHH20x", 0x03, 124, 3, 5, len(records), header_size, record_size))
    header[29] = driver
    for name, size, kind, decimals in fields:
        header += struct.pack("<11sc4xBB14x", name.encode("ascii"), kind.encode("ascii"), size, decimals)
    header += b"\r"
    body = b"".join(b" " + b"".join(cell.rjust(f[1], b" ") if f[2] == "N" else cell.ljust(f[1], b" ")
                                     for cell, f in zip(record, fields))
                    for record in records)
    return bytes(header) + body + b"\x1a"


def dbf_bytes(records, encoding, driver, encodings=None):
    """Firms (name, code, city) as a table of the page; encodings, when given, names each
    record's own."""
    fields = [("NAME", 60), ("CODE", 10), ("CITY", 40)]
    return dbf_table(fields, [[value.encode(own) for value in record]
                              for record, own in zip(records, encodings or [encoding] * len(records))], driver)


def codepages(folder):
    import json
    import os
    os.makedirs(folder, exist_ok=True)
    manifest = []

    def text(name, encoding, lines, records, blank=False):
        with open(os.path.join(folder, name), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode(encoding))
        manifest.append({"file": name, "encoding": encoding, "kind": "text", "blank": blank, "records": records})

    for set_name, firms in (("ukr", UKRAINIAN_FIRMS), ("rus", RUSSIAN_FIRMS), ("latin", LATIN_FIRMS)):
        for encoding in ("cp1125", "cp866", "cp1251"):
            records = [[value.translate(DOS_FIT[encoding]) for value in firm] for firm in firms]
            lines = [";".join(record) for record in records]
            text("%s.%s.txt" % (set_name, encoding), encoding, lines, records)
            # Blank lines between the records and after them, one of blanks alone.
            spaced = []
            for line in lines:
                spaced += [line, ""]
            text("%s_blank.%s.txt" % (set_name, encoding), encoding, spaced + ["   ", ""], records, True)
            with open(os.path.join(folder, "%s.%s.dbf" % (set_name, encoding)), "wb") as f:
                f.write(dbf_bytes(records, encoding, 0))
            manifest.append({"file": "%s.%s.dbf" % (set_name, encoding), "encoding": encoding, "kind": "dbf",
                             "blank": False, "records": records})
    # Ukrainian DOS programs marked their tables CP866, the only DOS Cyrillic a header names.
    records = [[value.translate(DOS_FIT["cp1125"]) for value in firm] for firm in UKRAINIAN_FIRMS]
    with open(os.path.join(folder, "ukr_marked866.cp1125.dbf"), "wb") as f:
        f.write(dbf_bytes(records, "cp1125", 0x65))
    manifest.append({"file": "ukr_marked866.cp1125.dbf", "encoding": "cp1125", "kind": "dbf", "blank": False,
                     "records": records})
    # A file of one page with a line of another pasted in as its third.
    russian = [";".join(firm) for firm in RUSSIAN_FIRMS]
    ukrainian = [";".join(firm).translate(DOS_FIT["cp1125"]) for firm in UKRAINIAN_FIRMS]
    with open(os.path.join(folder, "mixed.cp866.cp1125.txt"), "wb") as f:
        f.write((russian[0] + "\r\n" + russian[1] + "\r\n").encode("cp866") + (ukrainian[0] + "\r\n").encode("cp1125"))
    manifest.append({"file": "mixed.cp866.cp1125.txt", "encoding": "cp1125", "kind": "text", "blank": False,
                     "records": RUSSIAN_FIRMS[:2] + [ukrainian[0].split(";")]})
    with open(os.path.join(folder, "mixed.cp1251.cp1125.txt"), "wb") as f:
        f.write(("\r\n".join(";".join(firm) for firm in UKRAINIAN_FIRMS[1:3]) + "\r\n").encode("cp1251") +
                (ukrainian[0] + "\r\n").encode("cp1125"))
    manifest.append({"file": "mixed.cp1251.cp1125.txt", "encoding": "cp1251", "kind": "text", "blank": False,
                     "records": []})
    # A file of the Ukrainian DOS page whose third line is of Windows.
    with open(os.path.join(folder, "mixed.cp1125.cp1251.txt"), "wb") as f:
        f.write(("\r\n".join(ukrainian[0:2]) + "\r\n").encode("cp1125") +
                (";".join(UKRAINIAN_FIRMS[2]) + "\r\n").encode("cp1251"))
    manifest.append({"file": "mixed.cp1125.cp1251.txt", "encoding": "cp1125", "kind": "text", "blank": False,
                     "records": []})
    # A line of CP866 (its "Є" is CP1125's "Ґ") among lines of CP1125, in a text and in a table.
    with open(os.path.join(folder, "mixed.cp1125.cp866.txt"), "wb") as f:
        f.write((ukrainian[0] + "\r\n").encode("cp1125") + (";".join(CP866_FIRM) + "\r\n").encode("cp866") +
                (ukrainian[4] + "\r\n").encode("cp1125"))
    manifest.append({"file": "mixed.cp1125.cp866.txt", "encoding": "cp1125", "kind": "text", "blank": False,
                     "records": []})
    with open(os.path.join(folder, "mixed.cp1125.cp866.dbf"), "wb") as f:
        f.write(dbf_bytes([ukrainian[0].split(";"), CP866_FIRM, ukrainian[4].split(";")], "cp1125", 0,
                          ["cp1125", "cp866", "cp1125"]))
    manifest.append({"file": "mixed.cp1125.cp866.dbf", "encoding": "cp1125", "kind": "dbf", "blank": False,
                     "records": []})
    # UTF-8, as programs write today, with one line of CP1251 pasted in as its third.
    with open(os.path.join(folder, "mixed.utf8.cp1251.txt"), "wb") as f:
        f.write(("\r\n".join(";".join(firm) for firm in UKRAINIAN_FIRMS[0:2]) + "\r\n").encode("utf-8") +
                (";".join(UKRAINIAN_FIRMS[2]) + "\r\n").encode("cp1251") +
                (";".join(UKRAINIAN_FIRMS[3]) + "\r\n").encode("utf-8"))
    manifest.append({"file": "mixed.utf8.cp1251.txt", "encoding": "utf-8", "kind": "text", "blank": False,
                     "records": []})
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)


# Ukrainian names as the import window's files hold them: every letter of the Ukrainian DOS page
# that CP866 has elsewhere or not at all.
WIZARD_UKRAINIAN = [
    ["ФОП Іваненко Ігор", "3012345678", "Ірпінь"],
    ["ТОВ Ґранд Євробуд", "30123456", "Біла Церква"],
    ["ПП Їжакевич Єва", "12345678", "Єнакієве"],
    ["ПП Ґудзик", "2345678901", "Рівне, ґанок"],
    ["ТОВ Київ-Поділля", "87654321", "Київ, її склад"],
]
# As CP866 programs wrote Ukrainian: its own Є є Ї ї, a Latin "I" for "І", "Г" for "Ґ".
WIZARD_CP866 = [
    ["ПП Їжак", "44556677", "Вiнниця"],
    ["ТОВ Європа", "11223344", "Днiпро"],
    ["ООО Рыбка", "30123456", "Харьков"],
    ["ФОП Iваненко Єва", "3012345678", "Київ, моє"],
]
# The line of CP866 pasted among lines of CP1125.
CP866_FIRM = ["ПП Європа", "22334455", "Одеса"]


def wizardpages(folder):
    """Firms for the import window: tab-separated texts with a caption line and DBF tables without
    a code page, in CP1125 and CP866; a table of CP1125 marked CP866 and one of CP1251 marked
    so; files mixing the two DOS pages. manifest.json names
    each file's page, kind and rows (captions first for a text), and for a refused file the
    place and page of its other text."""
    import json
    import os
    os.makedirs(folder, exist_ok=True)
    manifest = []
    captions = ["Назва", "Код", "Адреса"]

    def text(name, parts, rows, refused=None):
        with open(os.path.join(folder, name), "wb") as f:
            for encoding, lines in parts:
                f.write("".join("\t".join(line) + "\r\n" for line in lines).encode(encoding))
        manifest.append({"file": name, "kind": "text", "rows": rows, "refused": refused})

    def table(name, records, encodings, driver=0, refused=None):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(dbf_bytes(records, encodings[0], driver, encodings))
        manifest.append({"file": name, "kind": "dbf", "rows": records, "refused": refused, "marked": driver != 0})

    for encoding, firms in (("cp1125", WIZARD_UKRAINIAN), ("cp866", WIZARD_CP866)):
        text("firms.%s.txt" % encoding, [(encoding, [captions] + firms)], [captions] + firms)
        table("firms.%s.dbf" % encoding, firms, [encoding] * len(firms))
    # DOS programs marked their tables CP866, the only DOS Cyrillic a header names.
    table("firms_marked866.cp1125.dbf", WIZARD_UKRAINIAN, ["cp1125"] * len(WIZARD_UKRAINIAN), 0x65)
    text("mixed.cp1125.cp866.txt",
         [("cp1125", [captions, WIZARD_UKRAINIAN[0]]), ("cp866", [CP866_FIRM]), ("cp1125", [WIZARD_UKRAINIAN[4]])], [],
         {"place": "з рядка 3", "page": "CP866", "rest": "CP1125"})
    text("mixed.cp866.cp1125.txt",
         [("cp866", [captions] + WIZARD_CP866[0:2]), ("cp1125", [WIZARD_UKRAINIAN[2]]), ("cp866", [WIZARD_CP866[3]])], [],
         {"place": "з рядка 4", "page": "CP1125", "rest": "CP866"})
    table("mixed.cp1125.cp866.dbf", [WIZARD_UKRAINIAN[0], CP866_FIRM, WIZARD_UKRAINIAN[4]], ["cp1125", "cp866", "cp1125"],
          refused={"place": "запис 2, стовпчик NAME", "page": "CP866", "rest": "CP1125"})
    # A Windows table whose header names CP866.
    table("marked866.cp1251.dbf", WIZARD_UKRAINIAN, ["cp1251"] * len(WIZARD_UKRAINIAN), 0x65,
          refused={"place": "запис 1, стовпчик NAME", "page": "CP1251", "header": True})
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)


def padded(path):
    """Two firms in CP1251 whose CITY cells are filled with blanks, and with NULs as some programs
    left them, and whose VAT cells (a number of two decimals) with blanks on their left."""
    fields = [("NAME", 30), ("CITY", 40), ("VAT", 7, "N", 2)]
    rows = [["ТОВ А".encode("cp1251"), "Львів, склад №2".encode("cp1251").ljust(30, b" ") + b"\0" * 10, b"1234.56"],
            ["ПП Б".encode("cp1251"), "Одеса".encode("cp1251") + b"\0" * 35, b"12.50"]]
    with open(path, "wb") as f:
        f.write(dbf_table(fields, rows, 0xC9))


def cell_ends(folder):
    """Tables of the fields of padded() whose second record has a control byte at a cell's end, in
    place of its last character or among the blanks after it: cr_number.dbf, a VAT of "1234.56"
    whose last digit is a CR; esc_text.dbf, a NAME "Щастя" whose last letter is an ESC;
    cr_blanks.dbf, a CITY whose blanks end in a CR (as one program wrote them); crlf_blanks.dbf, a
    CITY whose blanks end in a CR LF."""
    import os
    os.makedirs(folder, exist_ok=True)
    fields = [("NAME", 30), ("CITY", 40), ("VAT", 7, "N", 2)]
    first = ["ТОВ А".encode("cp1251"), "Львів".encode("cp1251"), b"1234.56"]
    seconds = {"cr_number": ["ПП Б".encode("cp1251"), "Одеса".encode("cp1251"), b"1234.5\r"],
               "esc_text": ["Щаст".encode("cp1251") + b"\x1b", "Одеса".encode("cp1251"), b"12.50"],
               "cr_blanks": ["ПП Б".encode("cp1251"), "Одеса".encode("cp1251").ljust(39, b" ") + b"\r", b"12.50"],
               "crlf_blanks": ["ПП Б".encode("cp1251"), "Одеса".encode("cp1251") + b"   \r\n", b"12.50"]}
    for name, second in seconds.items():
        with open(os.path.join(folder, name + ".dbf"), "wb") as f:
            f.write(dbf_table(fields, [first, second], 0xC9))


def broken_line(path):
    """A firm in CP1251 whose CITY holds a line end inside its text, not among its blanks."""
    rows = [["ТОВ А".encode("cp1251"), "Львів\r\nсклад".encode("cp1251")]]
    with open(path, "wb") as f:
        f.write(dbf_table([("NAME", 30), ("CITY", 40)], rows, 0xC9))


def wizardcontrols(folder):
    """Firms of the import window (captions and WIZARD_UKRAINIAN[0:3]) with one control character
    inside a value: a NUL in place of the first blank of line 3, column 1, and an ESC after the city of
    line 2, each as a text of CP1251 and of CP1125; a C1 control (NEL) after the code of line 4
    in UTF-8; the firms as "Unicode text" (UTF-16 with its mark); and a table of CP1125 without
    its page whose second record's CITY holds an ESC in place of its blank."""
    import os
    os.makedirs(folder, exist_ok=True)
    captions = ["Назва", "Код", "Адреса"]

    def firms(line, column, change):
        rows = [list(row) for row in [captions] + WIZARD_UKRAINIAN[0:3]]
        rows[line - 1][column - 1] = change(rows[line - 1][column - 1])
        return "".join("\t".join(row) + "\r\n" for row in rows)

    nul = firms(3, 1, lambda v: v.replace(" ", "\0", 1))
    esc = firms(2, 3, lambda v: v + "\x1b")
    for encoding in ("cp1251", "cp1125"):
        for name, text in (("nul", nul), ("esc", esc)):
            with open(os.path.join(folder, "%s.%s.txt" % (name, encoding)), "wb") as f:
                f.write(text.encode(encoding))
    with open(os.path.join(folder, "nel.utf8.txt"), "wb") as f:
        f.write(firms(4, 2, lambda v: v + "\x85").encode("utf-8"))
    with open(os.path.join(folder, "firms.utf16.txt"), "wb") as f:
        f.write(firms(1, 1, lambda v: v).encode("utf-16"))
    records = [list(row) for row in WIZARD_UKRAINIAN[0:3]]
    records[1][2] = records[1][2].replace(" ", "\x1b", 1)
    with open(os.path.join(folder, "esc.cp1125.dbf"), "wb") as f:
        f.write(dbf_bytes(records, "cp1125", 0))


def wizardadvice(folder):
    """Files whose refusal advises a change, each beside the file the advice makes: a text of
    CP1125 whose third line is of CP1251 or UTF-8, and a table of CP1125 without its page whose
    CITY column is of CP1251, beside them saved whole in CP1125; texts of CP1251 and UTF-8 and a
    table of UTF-8 without its page (read in their own decoding); a clean text of CP866 whose
    first firm holds "∙", which the database cannot keep, beside it the same with "·".
    advice.json names each file's rows (captions first for a text)."""
    import json
    import os
    os.makedirs(folder, exist_ok=True)
    captions = ["Назва", "Код", "Адреса"]
    firms = [WIZARD_UKRAINIAN[0], WIZARD_UKRAINIAN[2], WIZARD_UKRAINIAN[4]]
    rows = {}

    def text(name, parts):
        with open(os.path.join(folder, name), "wb") as f:
            for encoding, lines in parts:
                f.write("".join("\t".join(line) + "\r\n" for line in lines).encode(encoding))
        rows[name] = [line for _, lines in parts for line in lines]

    text("mixed.cp1125.cp1251.txt", [("cp1125", [captions, firms[0]]), ("cp1251", [firms[1]]), ("cp1125", [firms[2]])])
    text("mixed.cp1125.utf8.txt", [("cp1125", [captions, firms[0]]), ("utf-8", [firms[1]]), ("cp1125", [firms[2]])])
    text("firms.cp1125.txt", [("cp1125", [captions] + firms)])
    text("firms.cp1251.txt", [("cp1251", [captions] + firms)])
    text("firms.utf8.txt", [("utf-8", [captions] + firms)])
    dot = [["ТОВ Брус 50∙50", "44556677", "Київ, моє"]] + WIZARD_CP866[1:3]
    text("dot.cp866.txt", [("cp866", [captions] + dot)])
    fixed = [[dot[0][0].replace("∙", "·")] + dot[0][1:]] + dot[1:]
    text("dot_fixed.cp866.txt", [("cp866", [captions] + fixed)])
    # The CITY column of Windows in a DOS table: its page told by the column.
    fields = [("NAME", 60), ("CODE", 10), ("CITY", 40)]
    with open(os.path.join(folder, "mixed.cp1125.cp1251.dbf"), "wb") as f:
        f.write(dbf_table(fields, [[firm[0].encode("cp1125"), firm[1].encode("cp1125"), firm[2].encode("cp1251")]
                                   for firm in firms], 0))
    rows["mixed.cp1125.cp1251.dbf"] = firms
    with open(os.path.join(folder, "firms.cp1125.dbf"), "wb") as f:
        f.write(dbf_bytes(firms, "cp1125", 0))
    rows["firms.cp1125.dbf"] = firms
    firmsutf8_0(os.path.join(folder, "firms.utf8.dbf"))
    rows["firms.utf8.dbf"] = [list(firm) for firm in UTF8_FIRMS]
    with open(os.path.join(folder, "advice.json"), "w", encoding="utf-8") as f:
        json.dump(rows, f, ensure_ascii=False, indent=1)


def wizardxls(folder):
    """Workbooks of firms (captions, then WIZARD_UKRAINIAN[0:3]) as another program writes them:
    clean.xls, whose third firm's city takes two lines (Alt+Enter); nul.xls with «ПП Ні<NUL>ч-X»
    as the second firm's name, the text going on after the NUL; soh.xls with «ПП Ві<SOH>тер» as
    the first firm's name; del.xls with a DEL after the third firm's code."""
    import os
    import xlwt
    os.makedirs(folder, exist_ok=True)
    captions = ["Назва", "Код", "Адреса"]

    def book(name, change=None):
        rows = [list(row) for row in [captions] + WIZARD_UKRAINIAN[0:3]]
        if change:
            change(rows)
        workbook = xlwt.Workbook(encoding="utf-8")
        sheet = workbook.add_sheet("Фірми")
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                sheet.write(r, c, value)
        workbook.save(os.path.join(folder, name))

    def cell(row, column, value):
        def change(rows):
            rows[row][column] = value
        return change

    book("clean.xls", cell(3, 2, "Єнакієве,\nвул. Шахтарська"))
    book("nul.xls", cell(2, 0, "ПП Ні\0ч-X"))
    book("soh.xls", cell(1, 0, "ПП Ві\x01тер"))
    book("del.xls", cell(3, 1, "12345678\x7f"))


def wizard0x98(folder):
    """Firms (captions, then WIZARD_UKRAINIAN[0:3]) in CP1251, the third line's firm with the byte
    0x98 after its first word (a text), or the second record's (a table without its page)."""
    import os
    os.makedirs(folder, exist_ok=True)
    rows = [[value.encode("cp1251") for value in row] for row in [["Назва", "Код", "Адреса"]] + WIZARD_UKRAINIAN[0:3]]
    rows[2][0] = rows[2][0].replace(b" ", b" \x98", 1)
    with open(os.path.join(folder, "undefined.cp1251.txt"), "wb") as f:
        f.write(b"".join(b"\t".join(row) + b"\r\n" for row in rows))
    with open(os.path.join(folder, "undefined.cp1251.dbf"), "wb") as f:
        f.write(dbf_table([("NAME", 60), ("CODE", 10), ("CITY", 40)], rows[1:], 0))


# Russian firms of CP866 beside Ukrainian ones whose letters only CP866 has where it has them.
CP866_RECORDS = [
    ["ТОВ Європа", "11223344", "Москва", "ул. Ленина 5", "Петров Иван"],
    ["ПП Їжак", "44556677", "Киев", "ул. Садовая 2", "Сидоров Олег"],
    ["ООО Рыбка", "30123456", "Харьков", "пр. Мира 1", "Щукин Эдуард"],
    ["ООО Ромашка", "30123457", "Москва", "ул. Тверская 3", "Иванова Анна"],
    ["ИП Щукин", "2345678901", "Екатеринбург", "ул. Мира 7", "Щукин Юрий"],
    ["ЗАО Берёзка", "30123458", "Самара", "ул. Чапаева 9", "Фёдоров Пётр"],
]
# A firm of CP1125 whose every text tells its page.
CP1125_RECORD = ["ТОВ Ґранд Євробуд", "30123459", "Біла Церква", "вул. Їжакевича 4", "Іваненко Ігор"]


def mixedrecords(folder):
    """Files that mix the two DOS pages, as a DOS program's table and a text file hold them:
    six.one.dbf, the six firms of CP866_RECORDS (two of them with a text the pages read
    differently) and then CP1125_RECORD, whose four texts all tell their page; even.txt, a
    tab-separated text with a caption line, then two lines of CP1125 and two of CP866 in turn,
    each telling its page; even.dbf, the same firms as a table (NAME, CODE, CITY)."""
    import os
    os.makedirs(folder, exist_ok=True)
    fields = [("NAME", 60), ("CODE", 10), ("CITY", 40), ("STREET", 40), ("CONTACT", 40)]
    records = [[value.encode("cp866") for value in r] for r in CP866_RECORDS]
    records.append([value.encode("cp1125") for value in CP1125_RECORD])
    with open(os.path.join(folder, "six.one.dbf"), "wb") as f:
        f.write(dbf_table(fields, records, 0))
    even = [("cp1125", WIZARD_UKRAINIAN[0]), ("cp866", CP866_FIRM), ("cp1125", WIZARD_UKRAINIAN[4]),
            ("cp866", ["ПП Їжак", "44556677", "Москва"])]
    with open(os.path.join(folder, "even.txt"), "wb") as f:
        f.write("\t".join(["Назва", "Код", "Адреса"]).encode("cp866") + b"\r\n")
        for encoding, firm in even:
            f.write("\t".join(firm).encode(encoding) + b"\r\n")
    with open(os.path.join(folder, "even.dbf"), "wb") as f:
        f.write(dbf_bytes([firm for _, firm in even], "cp1125", 0, [encoding for encoding, _ in even]))


if __name__ == "__main__":
    {"xls": xls, "goods": goods, "rcukru": rcukru, "rcukru0": rcukru0, "dos866": dos866,
     "firms1251": firms1251, "firmsaddr": firmsaddr, "firmsjoin": firmsjoin, "firmsutf8": firmsutf8,
     "firmsutf8_0": firmsutf8_0, "csvutf8": csvutf8, "typed": typed, "firms31": firms31,
     "codepages": codepages, "wizardpages": wizardpages, "padded": padded, "cell_ends": cell_ends, "broken_line": broken_line,
     "wizardcontrols": wizardcontrols, "wizardadvice": wizardadvice, "wizardxls": wizardxls,
     "wizard0x98": wizard0x98, "mixedrecords": mixedrecords}[sys.argv[1]](sys.argv[2])
