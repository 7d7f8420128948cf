#!/usr/bin/python3
# Writes the DBF files the import tests read, with python3-dbf (another tool than ours):
# firms3.dbf, three counterparties with a contact each, in CP1251.
import os
import dbf

here = os.path.dirname(os.path.abspath(__file__))
path = os.path.join(here, 'firms3.dbf')
table = dbf.Table(path, 'F_SNAME C(60); F_B_CODE C(10); FC_CONTACT C(40); FC_TEL C(20); F_TOTAL N(12,2)',
                  dbf_type='db3', codepage='cp1251')
table.open(dbf.READ_WRITE)
for row in [('ТОВ Альфа', '11111111', 'Петренко', '044-1', 10.5),
            ('ТОВ Бета', '22222222', 'Іваненко', '044-2', 0),
            ('ПП Гамма', '33333333', 'Сидоренко', '044-3', 1234.56)]:
    table.append(row)
table.close()
