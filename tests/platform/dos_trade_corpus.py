"""Text files as DOS programs wrote them, of a vocabulary of their own (goods, services, towns and
people of trade, none of them taken from dos_corpus.py), made by Python's own encoders: lines
"name;code;address;goods" of Ukrainian text in CP1125, of Russian text in CP866, of Ukrainian text as
CP866 programs wrote it (a Latin "i" for "і", "г" for "ґ") and of Belarusian text in CP866 (a Latin "i"
for "і", its own "ў"); and files of one DOS page with one or two lines of the other pasted in.

dos_trade_corpus.py FOLDER [COUNT [tab]]: COUNT files of each clean kind (1000 unless given), as many
of each mixed kind, and manifest.json: for each file its name, kind, the page Python wrote it in, the
text as written, for a mixed file the lines (from 1) of the other page and that page (every mixed file holds,
in its own lines and in those of the other page, bytes the two pages read differently), and whether the
file's words can tell the two DOS pages apart at all: "tells" is true where a word that the pages
read differently is a word of Ukrainian, Russian or Belarusian in one reading and in no language in
the other, as Debian's hunspell dictionaries (the hunspell command) judge it. For a mixed file that
is judged on its lines of the other page alone.
"""
import json
import os
import random
import re
import subprocess
import sys

UKRAINIAN = {
    "forms": "ПАТ ТОВ ПП ФОП ПрАТ КП ДП ТДВ ОСББ СФГ".split(),
    "firms": ["Агроінвест", "Єднання", "Наша Ґражда", "Поліграфсервіс", "Хліборобська нива", "Промінвест",
              "Енергоінжиніринг", "Укрбудінвест", "Сільгосптехніка", "Агроімпекс", "Житлоінвест", "Теплоенерго",
              "Євротрейд", "Єврохім", "Ґердан", "Інкомбуд", "Лісовий край", "Добробут", "Злагода", "Надія",
              "Любисток", "Барвінок", "Чорнобривці", "Берегиня", "Сіверянка", "Полісся", "Таврія", "Слобожанщина",
              "Буковина", "Придніпров'я", "Південьтранс", "Західенерго", "Аудит-Консалтинг", "Торговий дім Ольвія",
              "Фармація", "Аптека Здоров'я", "Хлібзавод №3", "М'ясокомбінат", "Цукровий завод", "Елеватор",
              "Птахофабрика", "Рибгосп", "Меблева фабрика", "Друкарня", "Пекарня Ґонта", "Ґуцульщина", "Єдиний центр",
              "Їжа та напої", "Її величність", "Інформаційні системи", "Ізоляційні матеріали", "Інтерпостач",
              "Віннибудінвест", "Заінтерсервіс", "Поіменний облік", "Транзит-Інвест", "Мегаінфо", "Техноінформ",
              "Укрексімпостач", "Обрій", "Смерічка", "Світоч", "Рідна хата", "Яблуневий цвіт", "Жнива", "Криниця"],
    "first": ["Всеволод", "Мирослава", "Ігнат", "Ізабела", "Інеса", "Єлизавета", "Євдокія", "Зеновій", "Любомир",
              "Ростислав", "Святослав", "Віра", "Надія", "Любов", "Орест", "Лука", "Іларіон", "Гліб", "Устим",
              "Климентій", "Фросина", "Параска", "Килина", "Софія", "Зоряна", "Дарина", "Христина", "Богдана",
              "Соломія", "Анастасія", "Вікторія", "Діана", "Поліна", "Стефанія", "Уляна", "Ярема", "Ілько", "Ївга",
              "Єфрем", "Ігорчик"],
    "last": ["Ґрещук", "Ґудзенко", "Ґонта", "Ґерета", "Єрмоленко", "Єрмак", "Єфименко", "Єщенко", "Іщенко",
             "Ільченко", "Іллєнко", "Ісаєнко", "Онищенко", "Приходько", "Мороз", "Рибак", "Стельмах", "Чорновіл",
             "Гайдай", "Яковенко", "Швець", "Тимошенко", "Левченко", "Федоришин", "Михайлюк", "Дмитрук", "Сорока",
             "Бойко", "Кравець", "Головко", "Коцюбинський", "Стефаник", "Задорожний", "Вернигора", "Дорош",
             "Степаненко", "Хоменко", "Костенко", "Білик", "Сірко", "Лозинський", "Гуцуляк", "Паламарчук", "Дячук",
             "Кіт", "Мазур", "Гринів", "Процишин", "Ґавриш", "Їжаченко", "Біловус", "Зінкевич", "Міщенко"],
    "cities": ["Херсон", "Миргород", "Кам'янець-Подільський", "Білгород-Дністровський", "Нова Каховка", "Шостка",
               "Конотоп", "Ромни", "Прилуки", "Лубни", "Коростень", "Бердичів", "Дрогобич", "Стрий", "Самбір",
               "Калуш", "Коломия", "Яремче", "Берегове", "Хуст", "Кременець", "Чортків", "Вознесенськ",
               "Южноукраїнськ", "Енергодар", "Мелітополь", "Бердянськ", "Маріуполь", "Краматорськ", "Слов'янськ",
               "Олешки", "Генічеськ", "Скадовськ", "Очаків", "Первомайськ", "Знам'янка", "Олександрія",
               "Світловодськ", "Добропілля", "Іллінці", "Єланець", "Ізяслав", "Іршава", "Ірміно", "Жовква",
               "Гайсин", "Бар", "Козятин", "Обухів", "Васильків"],
    "streets": ["вул. Перекопська", "вул. Івана Франка", "вул. Ярослава Мудрого", "вул. Володимирська",
                "вул. Ґаздівська", "вул. Єврейська", "вул. Ізюмська", "вул. Інститутська", "пров. Академічний",
                "вул. Олеся Гончара", "вул. Пирогова", "вул. Богдана Хмельницького", "вул. Грушевського",
                "вул. Старокиївська", "просп. Свободи", "бульв. Лесі Українки", "вул. Героїв Крут", "вул. Ґонти",
                "узвіз Андріївський", "вул. Зелена", "вул. Садова", "вул. Залізнична", "вул. Вокзальна",
                "вул. Польова", "вул. Лісова", "вул. Річкова", "вул. Миру", "вул. Центральна", "вул. Шкільна",
                "вул. Квітнева", "вул. Українська", "вул. Європейська", "вул. Єдності", "вул. Їжакова",
                "вул. Іллінська", "вул. Ігоря Сікорського"],
    "goods": ["масло", "кабель", "ґратки", "поінформувати клієнта", "заінтересований покупець", "цегла", "пісок",
              "щебінь", "фарба", "ґрунтовка", "дошка обрізна", "утеплювач", "шпаклівка", "гіпсокартон", "ізоляція",
              "арматура", "черепиця", "олія соняшникова", "борошно", "крупа гречана", "цукор", "сіль", "яйця",
              "сир кисломолочний", "ковбаса", "філе куряче", "консерви", "мінеральна вода", "папір офісний",
              "заправка картриджів", "послуги з прибирання", "охорона об'єкта", "оренда приміщення",
              "комунальні послуги", "електроенергія", "вивезення сміття", "транспортні послуги",
              "юридичні послуги", "бухгалтерський облік", "навчання персоналу", "відрядження", "пальне",
              "дизельне паливо", "запчастини", "шини", "інструмент", "її рахунок", "єдиний внесок",
              "з'єднання", "їхній борг", "своєчасна оплата", "заїзд", "під'їзд", "виїзд", "поїзд", "в євро",
              "є знижки", "їдальня", "ґудзики", "ґанчірки", "поінформовано", "заіржавілий", "проінструктовано",
              "доінвестування", "переіменування", "наїзд", "обігрівач", "зоїдентифіковано", "європіддон",
              "єврозабор", "ґазда", "ґелґотання", "пиріжки", "вареники", "стільці", "дріт", "інвентар",
              "прилади обліку", "ліхтарі", "фільтри", "скло", "ґрати", "двері", "вікна"],
}

RUSSIAN = {
    "forms": "ООО ЗАО ОАО ИП АО НПО ТОО ПК".split(),
    "firms": ["Стройинвест", "Агрокомплекс", "Металлург", "Энергосбыт", "Тепловые сети", "Водоканал",
              "Хлебозавод", "Молочный комбинат", "Мясной двор", "Лесоторговая база", "Автоколонна",
              "Грузоперевозки", "Сибирский лес", "Волжский берег", "Кубань-Агро", "Южный порт", "Морской вокзал",
              "Книжный мир", "Спорттовары", "Электроника", "Ремстрой", "Жилсервис", "Чистый город", "Зелёный сад",
              "Василёк", "Снежинка", "Айсберг", "Радуга", "Калинка", "Тройка", "Садко", "Былина", "Славянка",
              "Объединённые системы", "Съёмочная группа", "Подъёмник"],
    "first": ["Борис", "Глеб", "Всеволод", "Евгений", "Евгения", "Вениамин", "Аркадий", "Виктор", "Валентина",
              "Зинаида", "Ксения", "Людмила", "Маргарита", "Нина", "Раиса", "Софья", "Тамара", "Юлия", "Яков",
              "Семён", "Лев", "Олег", "Игорь", "Илья", "Кирилл", "Максим", "Никита", "Роман", "Тимофей", "Филипп"],
    "last": ["Белов", "Воробьёв", "Гусев", "Дьячков", "Ершов", "Жуков", "Зайцев", "Ильин", "Калинин", "Ларионов",
             "Медведев", "Нестеров", "Осипов", "Поляков", "Романов", "Субботин", "Тихонов", "Ульянов", "Фомин",
             "Хохлов", "Цветков", "Чернов", "Шилов", "Щербаков", "Юдин", "Яковлев", "Ёлкин", "Соловьёв"],
    "cities": ["Тула", "Рязань", "Тверь", "Ярославль", "Кострома", "Иваново", "Владимир", "Калуга", "Брянск",
               "Смоленск", "Орёл", "Курск", "Белгород", "Липецк", "Тамбов", "Пенза", "Саратов", "Ульяновск",
               "Чебоксары", "Йошкар-Ола", "Киров", "Сыктывкар", "Архангельск", "Мурманск", "Петрозаводск",
               "Вологда", "Череповец", "Псков", "Великий Новгород", "Калининград", "Астрахань", "Ставрополь",
               "Краснодар", "Новороссийск", "Тюмень", "Томск", "Барнаул", "Иркутск", "Хабаровск", "Якутск"],
    "streets": ["ул. Горького", "ул. Чехова", "ул. Лермонтова", "пр. Победы", "ул. Кирова", "ул. Октябрьская",
                "ул. Набережная", "ул. Заводская", "пер. Почтовый", "ул. Молодёжная", "ул. Зелёная",
                "ул. Школьная", "ул. Театральная", "ул. Большая Садовая"],
    "goods": ["поставка оборудования", "монтаж", "пусконаладочные работы", "оплата наличными",
              "безналичный расчёт", "счёт-фактура", "товарная накладная", "акт выполненных работ", "аренда склада",
              "транспортные расходы", "командировка", "канцелярские товары", "запасные части", "ремонт автомобиля",
              "техническое обслуживание", "охрана", "уборка помещений", "подъём груза", "объявление", "разъезд",
              "въезд", "выезд", "ёмкость", "ёлочные игрушки", "мёд", "лён", "приём товара", "ещё раз",
              "хранить при +4°С", "заморозка до -18°С", "размер 1∙2 м", "t° не выше 25°С"],
}

BELARUSIAN = {
    "forms": "ТАА ААТ УП ЧУП ЗАТ ІП СТАА ПУП".split(),
    "firms": ["Беларуснафта", "Гродна Азот", "Аграсэрвіс", "Будаўнік", "Лясгас", "Малочны шлях", "Хлебазавод",
              "Мясакамбінат", "Белпошта", "Белтэлекам", "Полацкі лён", "Віцебскія дываны", "Камунарка", "Нарач",
              "Ляда", "Зубраня", "Вясна", "Залаты колас", "Снежка", "Беларускі хлеб", "Кніжны дом", "Ўлада",
              "Аўтапарк", "Даўгінава", "Славянка", "Краўцы", "Лаўка", "Траўка", "Паўночны край", "Ўсход-Захад"],
    "first": ["Максім", "Кірыл", "Дзмітрый", "Мікалай", "Віктар", "Валянцін", "Ігар", "Юрась", "Васіль", "Аляксей",
              "Антон", "Арцём", "Барыс", "Глеб", "Лявон", "Францішак", "Язэп", "Алеся", "Вераніка", "Галіна",
              "Кацярына", "Ларыса", "Людміла", "Марына", "Ніна", "Святлана", "Таццяна", "Юлія", "Ядвіга", "Ўладзік"],
    "last": ["Каўтун", "Салаўёў", "Бяляўскі", "Шаўлоўскі", "Краўчанка", "Пашкевіч", "Мартыновіч", "Дубоўскі",
             "Вайтовіч", "Гурыновіч", "Данілевіч", "Дзямідовіч", "Зянькевіч", "Казлоўскі", "Лазоўскі", "Макоўскі",
             "Навіцкі", "Сцяпанаў", "Тарасевіч", "Федаровіч", "Хадасевіч", "Цвірка", "Шышко", "Юрэвіч",
             "Ярашэвіч", "Аўсянік", "Баўтрук", "Лаўрыновіч", "Сабалеўскі", "Астроўскі", "Пастаўскі"],
    "cities": ["Іўе", "Ашмяны", "Астравец", "Беразіно", "Быхаў", "Валожын", "Ганцавічы", "Глыбокае", "Дзяржынск",
               "Добруш", "Дуброўна", "Ельск", "Жабінка", "Жодзіна", "Іванава", "Івацэвічы", "Капыль", "Клецк",
               "Клімавічы", "Крычаў", "Лагойск", "Лепель", "Лунінец", "Любань", "Ляхавічы", "Мсціслаў", "Мядзель",
               "Нясвіж", "Паставы", "Пружаны", "Рагачоў", "Сянно", "Талачын", "Тураў", "Узда", "Чавусы",
               "Чэрвень", "Шклоў", "Шчучын", "Дзятлава", "Карэлічы", "Астрашыцкі Гарадок"],
    "streets": ["вул. Першамайская", "вул. Пушкіна", "вул. Гагарына", "вул. Маякоўскага", "вул. Янкі Купалы",
                "вул. Якуба Коласа", "вул. Максіма Танка", "вул. Францыска Скарыны", "вул. Кастрычніцкая",
                "вул. Чкалава", "вул. Арлоўская", "пр-т Пераможцаў", "вул. Заслаўская", "вул. Маскоўская",
                "вул. Брэсцкая", "вул. Каўказская"],
    "goods": ["ўпакоўка", "паўторная пастаўка", "пастаўка тавару", "аўтазапчасткі", "зніжка", "пераплата",
              "даўгі", "аўтасэрвіс", "рамонт", "тэрміновая дастаўка", "кошт дастаўкі", "бухгалтарскія паслугі",
              "арэнда памяшкання", "камунальныя паслугі", "электраэнергія", "транспартныя паслугі", "ахова",
              "прыбіранне", "спецвопратка", "будаўнічыя матэрыялы", "цэгла", "пясок", "фарба", "дошкі", "цвікі",
              "шрубы", "паўфабрыкаты", "малако", "смятана", "тварог", "кефір", "масла", "сыр", "каўбаса", "хлеб",
              "мука", "цукар", "соль", "яйкі", "усё ўключана", "не ўваходзіць", "у тэрмін", "па дамоўленасці",
              "Ўлада", "захоўваць пры +4°С", "памер 1∙2 м"],
}

# How CP866 programs wrote the letters their page lacks.
CP866_FIT = str.maketrans({"і": "i", "І": "I", "ґ": "г", "Ґ": "Г"})

KINDS = [("ukr1125", UKRAINIAN, "cp1125", None), ("rus866", RUSSIAN, "cp866", None),
         ("ukr866", UKRAINIAN, "cp866", CP866_FIT), ("bel866", BELARUSIAN, "cp866", CP866_FIT)]
# A file of one kind with lines of another pasted in: (kind of the file, kind of the lines, how many).
MIXED = [("ukr866", "ukr1125", 1), ("ukr866", "ukr1125", 2), ("ukr1125", "ukr866", 1), ("rus866", "ukr1125", 1),
         ("bel866", "ukr1125", 1), ("ukr1125", "bel866", 1)]


def trade_line(rnd, words):
    if rnd.random() < 0.5:
        name = "%s %s" % (rnd.choice(words["forms"]), rnd.choice(words["firms"]))
    else:
        name = "%s %s %s" % (rnd.choice(words["forms"]), rnd.choice(words["last"]), rnd.choice(words["first"]))
    code = str(rnd.randrange(10 ** 7, 10 ** 10))
    address = rnd.choice(words["cities"])
    if rnd.random() < 0.7:
        address += ", %s, %d" % (rnd.choice(words["streets"]), rnd.randrange(1, 300))
    goods = ", ".join(rnd.choice(words["goods"]) for _ in range(rnd.randrange(0, 4)))
    return ";".join([name, code, address, goods])


def kind_line(rnd, kind):
    _, words, encoding, fit = next(k for k in KINDS if k[0] == kind)
    line = trade_line(rnd, words)
    return (line.translate(fit) if fit else line), encoding


DIFFERING = set(range(0xF2, 0xFA))
WORD = re.compile(r"[^\s0-9;,.\-№()+/\"«»°∙]+")


def differing_words(text, encoding):
    """The words the two DOS pages read differently: each with its reading in CP866 and in CP1125."""
    found = []
    for word in WORD.findall(text):
        raw = word.encode(encoding)
        if any(b in DIFFERING for b in raw):
            found.append((raw.decode("cp866"), raw.decode("cp1125")))
    return found


class Dictionaries:
    """Debian's hunspell dictionaries of the three languages, asked through the hunspell command:
    for each word asked, the dictionaries that know it."""

    def __init__(self):
        self.known = {}

    def ask(self, words):
        words = sorted(set(w for w in words if w not in self.known))
        if not words:
            return
        found = {w: set() for w in words}
        for dictionary in ("uk_UA", "ru_RU", "be_BY"):
            # CP866 programs wrote a Latin "i" for the Cyrillic one of Ukrainian and Belarusian.
            asked = [w.replace("i", "і").replace("I", "І") if dictionary != "ru_RU" else w for w in words]
            good = set(subprocess.run(["hunspell", "-d", dictionary, "-G", "-i", "utf-8"], input="\n".join(asked) + "\n",
                                      capture_output=True, text=True, check=True).stdout.split("\n"))
            for w, a in zip(words, asked):
                if a in good:
                    found[w].add(dictionary)
        self.known.update(found)

    def tells(self, pairs):
        return any(bool(self.known[a]) != bool(self.known[b]) for a, b in pairs)


def main(folder, count, separator):
    os.makedirs(folder, exist_ok=True)
    rnd = random.Random(20261217)
    files = []

    def write(name, kind, page, parts, other_lines=(), other_page=None):
        data = b"".join("".join(l.replace(";", separator) + "\r\n" for l in lines).encode(encoding)
                        for encoding, lines in parts)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        text = "".join(l.replace(";", separator) + "\r\n" for _, lines in parts for l in lines)
        judged = [(l, e) for e, lines in parts for l in lines]
        if other_lines:
            judged = [judged[i - 1] for i in other_lines]
        files.append({"file": name, "kind": kind, "page": page.upper(), "text": text, "lines": list(other_lines),
                      "otherPage": other_page, "pairs": [p for l, e in judged for p in differing_words(l, e)],
                      "differ": any(b in DIFFERING for b in data)})

    for kind, _, encoding, _ in KINDS:
        for i in range(count):
            lines = [kind_line(rnd, kind)[0] for _ in range(rnd.randrange(1, 9))]
            write("%s_%04d.txt" % (kind, i), kind, encoding, [(encoding, lines)])
    for own, other, pasted in MIXED:
        for i in range(count // 4):
            # One line of the file's own page at least holds such a byte too: else the whole file
            # reads as written in the page of the pasted lines.
            own_lines = [kind_line(rnd, own) for _ in range(rnd.randrange(2, 8))]
            while not any(any(b in DIFFERING for b in l.encode(e)) for l, e in own_lines):
                own_lines[rnd.randrange(len(own_lines))] = kind_line(rnd, own)
            # Pasted lines hold a byte the pages read differently: others would read alike in both.
            others = []
            while len(others) < pasted:
                line = kind_line(rnd, other)
                if any(b in DIFFERING for b in line[0].encode(line[1])):
                    others.append(line)
            places = sorted(rnd.sample(range(len(own_lines) + pasted), pasted))
            lines = []
            for at in range(len(own_lines) + pasted):
                lines.append(others.pop(0) if at in places else own_lines.pop(0))
            parts = []
            for text, encoding in lines:
                if parts and parts[-1][0] == encoding:
                    parts[-1][1].append(text)
                else:
                    parts.append((encoding, [text]))
            other_page = next(k for k in KINDS if k[0] == other)[2].upper()
            write("mixed_%s_%s_%d_%04d.txt" % (own, other, pasted, i), "mixed", next(k for k in KINDS if k[0] == own)[2],
                  parts, [p + 1 for p in places], other_page)
    dictionaries = Dictionaries()
    dictionaries.ask([w for f in files for pair in f["pairs"] for w in pair])
    manifest = []
    for f in files:
        pairs = f.pop("pairs")
        f["tells"] = dictionaries.tells(pairs)
        manifest.append(f)
    with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as out:
        json.dump(manifest, out, ensure_ascii=False, indent=0)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1000,
         "\t" if len(sys.argv) > 3 and sys.argv[3] == "tab" else ";")
