"""Text files as DOS programs wrote them, made by Python's own encoders from words drawn from Debian's
hunspell word lists themselves (/usr/share/hunspell/uk_UA.dic, ru_RU.dic, be_BY.dic: their stems, and
the forms the hunspell command accepts), none of them chosen by hand, in which each shape the two DOS
pages read differently stands where users met it:

- degree: Russian goods of CP866 with a degree right after a digit and before a letter ("90°х76");
- initials: Ukrainian names of CP1125 with initials, those CP866 reads as "Ў." or a sign ("І.", "Ї."),
  which tell the page, and those both pages read as letters ("Є.", "Ґ."), which do not;
- apostrophe: Ukrainian words of CP1125 whose "ї" follows an apostrophe or a soft sign at a field's
  end ("для сім'ї"), CP866 reading a sign there;
- name: a line of CP1125 whose telling word is a capitalised name ("Єлизавета"), pasted among
  Ukrainian lines of CP866 (a Latin "i" for "і");
- belarusian: a Belarusian line of CP866 (its "ў" after a vowel) pasted among Ukrainian lines of
  CP1125.

dos_shapes_corpus.py FOLDER [COUNT [tab]]: COUNT files of each shape (80 unless given) and manifest.json:
for each file its name, shape, kind ("clean" or "mixed"), the page Python wrote it in, the text, for
a mixed file the pasted line (from 1) and its page, and for a clean one whether its letters tell its
page by rule ("tells": a degree after a digit, an initial CP866 reads as "Ў." or a sign, a word of
the hunspell command whose other reading holds a sign). Fields are separated by ";", or by tabs.
"""
import json
import os
import random
import re
import subprocess
import sys

DICTIONARIES = "/usr/share/hunspell"
DIFFERING = set(range(0xF2, 0xFA))
# How CP866 programs wrote the letters their page lacks.
CP866_FIT = str.maketrans({"і": "i", "І": "I", "ґ": "г", "Ґ": "Г"})


def stems(name):
    with open(os.path.join(DICTIONARIES, name + ".dic"), encoding="utf-8") as f:
        next(f)
        return sorted(set(line.split("/")[0].strip() for line in f if line.strip()))


def known(dictionary, words):
    """The words the hunspell command accepts."""
    words = sorted(set(words))
    good = subprocess.run(["hunspell", "-d", dictionary, "-G", "-i", "utf-8"], input="\n".join(words) + "\n",
                          capture_output=True, text=True, check=True).stdout.split("\n")
    return set(good) & set(words)


def known_anywhere(words):
    out = set()
    for dictionary in ("uk_UA", "ru_RU", "be_BY"):
        out |= known(dictionary, words)
    return out


def other_reading(text, encoding):
    other = "cp1125" if encoding == "cp866" else "cp866"
    return text.encode(encoding).decode(other)


def differs(text, encoding):
    return any(b in DIFFERING for b in text.encode(encoding))


def main(folder, count, separator):
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(20261219)
    uk, ru, be = stems("uk_UA"), stems("ru_RU"), stems("be_BY")
    ukr_letters = "ґєіїҐЄІЇ"

    def sample(words):
        words = sorted(set(words))
        return sorted(rnd.sample(words, 3000)) if len(words) > 3000 else words

    # Candidates drawn from the word lists, each asked of its dictionary in one run of the command.
    # Ukrainian surnames the pages read alike (the line tells its page by its initials alone).
    surnames = sample(w for w in uk if re.fullmatch(r"[А-Я][а-я']+(енко|чук|юк|ук|ич|ець|ар)", w)
                      and not any(c in ukr_letters for c in w))
    # Words of Ukrainian the pages read alike, for the rest of a line.
    plain = sample(w for w in uk if re.fullmatch(r"[а-я]{4,9}", w))
    # Words of Ukrainian with "і", for lines of CP1125 and, as CP866 programs wrote them, of CP866.
    with_i = sample(w for w in uk if re.fullmatch(r"[а-яі]{4,9}", w) and "і" in w)
    # Forms whose "ї" follows an apostrophe or a soft sign: "сім'я" gives "сім'ї".
    apostrophe = sample(w[:-1] + "ї" for w in uk if re.fullmatch(r"[а-яєіїґ]+['ь]я", w))
    # Ukrainian names that begin with a letter the pages read differently.
    names = sample(w for w in uk if re.fullmatch(r"[ЄІЇ][а-яєіїґ']{3,9}", w) and re.search(r"[аяо]$", w))
    # Russian goods.
    goods = sample(w.capitalize() for w in ru if re.fullmatch(r"[а-я]{4,10}", w))
    # Belarusian words with "ў" after a vowel.
    bel = sample(w for w in be if re.fullmatch(r"[а-яёіў']*[аеёіоуыэюя]ў[а-яёіў']+", w) and len(w) <= 10)
    good_uk = known("uk_UA", surnames + plain + with_i + apostrophe + names)
    surnames, plain, with_i, apostrophe, names = ([w for w in words if w in good_uk]
                                                  for words in (surnames, plain, with_i, apostrophe, names))
    good_ru = known("ru_RU", goods)
    goods = [w for w in goods if w in good_ru]
    # As CP866 programs wrote it: a Latin "i" for "і".
    good_be = known("be_BY", bel)
    bel = [w.translate(CP866_FIT) for w in bel if w in good_be]
    # The other reading of a name, of a Belarusian word, is no word of any dictionary.
    others = {w: other_reading(w, "cp1125") for w in names}
    others.update({w: other_reading(w, "cp866") for w in bel})
    foreign = known_anywhere(others.values())
    names = [w for w in names if others[w] not in foreign]
    bel = [w for w in bel if others[w] not in foreign]
    for what, words in (("surnames", surnames), ("plain words", plain), ("words with і", with_i),
                        ("forms in 'ї", apostrophe), ("names", names), ("goods", goods), ("Belarusian", bel)):
        if len(words) < 10:
            sys.exit("too few %s in the word lists" % what)

    def code():
        return str(rnd.randrange(10 ** 7, 10 ** 10))

    def ukrainian866():
        """A Ukrainian line of CP866: its Latin "i" tells its page."""
        return ("ТОВ %s;%s;%s" % (rnd.choice(plain).capitalize(), code(), rnd.choice(with_i))).translate(CP866_FIT)

    def ukrainian1125():
        """A Ukrainian line of CP1125 whose "і" CP866 reads as "ў" after a consonant."""
        word = rnd.choice([w for w in with_i if re.search(r"[бвгджзклмнпрстфхцчшщ]і", w)])
        return "ТОВ %s;%s;%s" % (rnd.choice(plain).capitalize(), code(), word)

    manifest = []

    def write(name, shape, kind, lines, tells=True, pasted=0, other=None):
        lines = [(l.replace(";", separator), e) for l, e in lines]
        data = b"".join((l + "\r\n").encode(e) for l, e in lines)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        manifest.append({"file": name, "shape": shape, "kind": kind, "page": lines[0 if pasted != 1 else 1][1].upper(),
                         "text": "".join(l + "\r\n" for l, _ in lines), "tells": tells, "pasted": pasted,
                         "otherPage": other, "differ": any(b in DIFFERING for b in data)})

    for i in range(count):
        # A degree right after a digit, before a letter: CP866's sign.
        lines = []
        for _ in range(rnd.randrange(1, 5)):
            a, b = rnd.randrange(10, 180), rnd.randrange(10, 120)
            lines.append(("%s %s %d°%s%d;%s;" % (rnd.choice(goods), rnd.choice(goods).lower(), a,
                                                   rnd.choice("хХсСкК"), b, code()), "cp866"))
        write("degree_%04d.txt" % i, "degree", "clean", lines)

        # Initials: "І." and "Ї." tell CP1125, "Є." and "Ґ." nothing.
        lines, tells = [], False
        for _ in range(rnd.randrange(1, 4)):
            initials = [rnd.choice("ІЇЄҐ") for _ in range(rnd.randrange(1, 3))]
            tells = tells or any(c in "ІЇ" for c in initials)
            lines.append(("ФОП %s %s;%s;" % (rnd.choice(surnames), " ".join(c + "." for c in initials), code()), "cp1125"))
        write("initials_%04d.txt" % i, "initials", "clean", lines, tells)

        # A form in "'ї" at a field's end, alone on its line or among lines that tell.
        lines = [("ТОВ %s;%s;%s %s" % (rnd.choice(plain).capitalize(), code(), rnd.choice(plain), rnd.choice(apostrophe)),
                  "cp1125")]
        if rnd.random() < 0.5:
            lines.insert(rnd.randrange(0, 2), (ukrainian1125(), "cp1125"))
        write("apostrophe_%04d.txt" % i, "apostrophe", "clean", lines)

        # A line of CP1125 told by a name alone among Ukrainian lines of CP866.
        own = [(ukrainian866(), "cp866") for _ in range(rnd.randrange(1, 4))]
        at = rnd.randrange(0, len(own) + 1)
        own.insert(at, ("ФОП %s %s;%s;" % (rnd.choice(surnames), rnd.choice(names), code()), "cp1125"))
        write("name_%04d.txt" % i, "name", "mixed", own, pasted=at + 1, other="CP1125")

        # A Belarusian line of CP866 among Ukrainian lines of CP1125.
        own = [(ukrainian1125(), "cp1125") for _ in range(rnd.randrange(1, 4))]
        at = rnd.randrange(0, len(own) + 1)
        own.insert(at, ("ЗАТ %s;%s;%s" % (rnd.choice(bel).capitalize(), code(), rnd.choice(bel)), "cp866"))
        write("belarusian_%04d.txt" % i, "belarusian", "mixed", own, pasted=at + 1, other="CP866")

    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=0)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 80,
         "\t" if len(sys.argv) > 3 and sys.argv[3] == "tab" else ";")
