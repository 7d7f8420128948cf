-- The demonstration database: a firm of its own with counterparties, goods, contracts,
-- invoices and waybills, to try the program on without touching real work.

/* The user to log in with: "Демо", empty password, every right, every period and firm. */
INSERT INTO USERS (U_KEY_ID, U_GRP_ID, U_SNAME, U_LOGIN, U_PASSWORD, U_ADMIN, U_PERIOD_ALL, U_MY_FIRM_ALL)
VALUES (1, NULL, 'Демо', 'Демо', '', -1, -1, -1);

INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, 'Демо-період');

INSERT INTO JUR_FIRM (JF_KEY_ID, JF_SNAME, JF_LNAME, JF_CODE, JF_ADDRESS, JF_TEL)
VALUES (1, 'ТОВ "Демо-Торг"', 'Товариство з обмеженою відповідальністю "Демо-Торг"', '12345678',
        '01001, м. Київ, вул. Зразкова, 1', '044 000-00-01');

INSERT INTO MY_FIRM (M_KEY_ID, M_JUR_ID, M_PERIOD_ID, M_SNAME, M_LNAME, M_CODE, M_ADDRESS, M_TEL, M_DIR, M_BUCH,
                     M_KASIR, M_NALOG, M_SVID_NO, M_VAT_RATE, M_VAT_VAL, M_NR_VAL, M_TOVAR_CURRENCY, M_NALOGSYS,
                     M_SHABLON_DEF_NAME)
VALUES (1, 1, 1, 'ТОВ "Демо-Торг"', 'Товариство з обмеженою відповідальністю "Демо-Торг"', '12345678',
        '01001, м. Київ, вул. Зразкова, 1', '044 000-00-01', 'Петренко П. П.', 'Іваненко І. І.', 'Мороз О. О.',
        '123456789012', '100000001', '+', 20, 0, 'UAH', 'платник ПДВ на загальних підставах', '10');

/* The firm's director, accountant and cashier, whom its documents name. */
INSERT INTO MY_FIRM_CONTACT (MFC_KEY_ID, MFC_MF_ID, MFC_POSITION_TYPE, MFC_CONTACT, MFC_POSITION, MFC_TAB_NUM)
VALUES (1, 1, 1, 'Петренко П. П.', 'Директор', '1');
INSERT INTO MY_FIRM_CONTACT (MFC_KEY_ID, MFC_MF_ID, MFC_POSITION_TYPE, MFC_CONTACT, MFC_POSITION, MFC_TAB_NUM)
VALUES (2, 1, 2, 'Іваненко І. І.', 'Бухгалтер', '2');
INSERT INTO MY_FIRM_CONTACT (MFC_KEY_ID, MFC_MF_ID, MFC_POSITION_TYPE, MFC_CONTACT, MFC_POSITION, MFC_TAB_NUM)
VALUES (3, 1, 3, 'Мороз О. О.', 'Касир', '3');

INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_MAIN_BANK, MFB_SNAME, MFB_BANK, MFB_MFO, MFB_ACCOUNT, MFB_CURRENCY)
VALUES (1, 1, -1, 'Основний рахунок', 'АТ "Демобанк"', '300001', 'UA143000010000026001234567890', 'UAH');

/* Counterparties */
/* The full postal address is the database's own, made of its parts. */
INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_B_CODE, F_B_ADDR, F_ADDR_ZIP, F_ADDR_CITY, F_ADDR_STREET, F_B_TEL,
                  F_B_DIR, F_B_NALOG, F_B_SVID_NO, F_B_NALOGSYS, F_TYPE, F_PRICEID, F_MASTER_USER)
VALUES (1, 'ТОВ "Покупець"', 'Товариство з обмеженою відповідальністю "Покупець"', '23456783',
        '02002, м. Київ, вул. Торгова, 2', '02002', 'Київ', 'вул. Торгова, 2', '044 000-00-02', 'Сидоренко С. С.',
        '234567890123', '200000002', 'платник ПДВ на загальних підставах', 0, 1, 1);
INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_B_CODE, F_B_ADDR, F_ADDR_ZIP, F_ADDR_CITY, F_ADDR_STREET, F_B_TEL,
                  F_B_DIR, F_B_NALOG, F_B_SVID_NO, F_B_NALOGSYS, F_TYPE, F_PRICEID, F_MASTER_USER)
VALUES (2, 'ФОП Коваленко К. К.', 'Фізична особа-підприємець Коваленко Кирило Кирилович', '3456789012',
        '79000, м. Львів, пл. Ринок, 3', '79000', 'Львів', 'пл. Ринок, 3', '032 000-00-03', 'Коваленко К. К.',
        NULL, NULL, 'платник єдиного податку', 0, 1, 1);
INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_B_CODE, F_B_ADDR, F_ADDR_ZIP, F_ADDR_CITY, F_ADDR_STREET, F_B_TEL,
                  F_B_DIR, F_B_NALOG, F_B_SVID_NO, F_B_NALOGSYS, F_TYPE, F_PRICEID, F_MASTER_USER)
VALUES (3, 'ПП "Постачальник"', 'Приватне підприємство "Постачальник"', '45678900',
        '61000, м. Харків, просп. Науки, 4', '61000', 'Харків', 'просп. Науки, 4', '057 000-00-04', 'Мельник М. М.',
        '456789012345', '400000004', 'платник ПДВ на загальних підставах', 0, 1, 1);

/* Their main contacts: a message or a contact entry is addressed to a person */
INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_MAIN_CONTACT, FC_CONTACT, FC_POSITION, FC_TEL, FC_EMAIL, FC_LANG2)
VALUES (1, 1, -1, 'Сидоренко Семен Семенович', 'директор', '044 000-00-02', 'office@pokupets.example', 0);
INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_MAIN_CONTACT, FC_CONTACT, FC_POSITION, FC_TEL, FC_EMAIL, FC_LANG2)
VALUES (2, 2, -1, 'Коваленко Кирило Кирилович', 'підприємець', '032 000-00-03', 'kovalenko@fop.example', 0);
INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_MAIN_CONTACT, FC_CONTACT, FC_POSITION, FC_TEL, FC_EMAIL, FC_LANG2)
VALUES (3, 3, -1, 'Мельник Марія Миколаївна', 'директор', '057 000-00-04', 'info@postachalnyk.example', 0);

/* Goods */
INSERT INTO TOVAR (TV_KEY_ID, TV_MF_ID, TV_PERIOD_ID, TV_SNAME, TV_LNAME, TV_KIND, TV_CODE, TV_UNIT, TV_PRICE1,
                   TV_FACTOR, TV_LOCAL_TAXES, TV_CURRENCY, TV_VAT_RATE)
VALUES (1, 1, 1, 'Папір офісний А4', 'Папір офісний А4, 500 аркушів', 'tovar', 'P-A4', 'пач.', 125, 1, 0, 'UAH', '+');
INSERT INTO TOVAR (TV_KEY_ID, TV_MF_ID, TV_PERIOD_ID, TV_SNAME, TV_LNAME, TV_KIND, TV_CODE, TV_UNIT, TV_PRICE1,
                   TV_FACTOR, TV_LOCAL_TAXES, TV_CURRENCY, TV_VAT_RATE)
VALUES (2, 1, 1, 'Ручка кулькова синя', 'Ручка кулькова, синя', 'tovar', 'R-01', 'шт.', 12.5, 1, 0, 'UAH', '+');
INSERT INTO TOVAR (TV_KEY_ID, TV_MF_ID, TV_PERIOD_ID, TV_SNAME, TV_LNAME, TV_KIND, TV_CODE, TV_UNIT, TV_PRICE1,
                   TV_FACTOR, TV_LOCAL_TAXES, TV_CURRENCY, TV_VAT_RATE)
VALUES (3, 1, 1, 'Папка-реєстратор', 'Папка-реєстратор, 75 мм', 'tovar', 'F-75', 'шт.', 85, 1, 0, 'UAH', '+');
INSERT INTO TOVAR (TV_KEY_ID, TV_MF_ID, TV_PERIOD_ID, TV_SNAME, TV_LNAME, TV_KIND, TV_CODE, TV_UNIT, TV_PRICE1,
                   TV_FACTOR, TV_LOCAL_TAXES, TV_CURRENCY, TV_VAT_RATE)
VALUES (4, 1, 1, 'Доставка', 'Доставка товарів', 'service', 'S-01', 'посл.', 300, 1, 0, 'UAH', '+');

/* Contracts */
INSERT INTO DOG (D_KEY_ID, D_MF_ID, D_MF_ACC_ID, D_MASTER_USER, D_F_ID, D_NUMBER, D_DDATE, D_DATE1, D_DATE2,
                 D_DOGOVOR, D_TOTAL, D_TOTAL_NET, D_VAT, D_VAT_RATE, D_VAT_VAL, D_NR_VAL, D_NR, D_KURS,
                 D_SUM1, D_SUM1_NET, D_SUM1_VAT, D_SUM1_NR, D_SUM2, D_SUM2_NET, D_SUM2_VAT, D_SUM2_NR,
                 D_IMPORTANCE, D_SVC_ALERT_ACTIVE, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, D_STATUS)
VALUES (1, 1, 1, 1, 1, '1/Д', '2026-01-05 00:00:00', '2026-01-05 00:00:00', '2026-12-31 00:00:00',
        'Договір поставки № 1/Д від 05.01.2026', 6000, 5000, 1000, '+', 20, 0, 0, 1, 6000, 5000, 1000, 0, 0,
        0, 0, 0, 100, -1, -1, 0, 0, 'Діючий');
INSERT INTO DOG (D_KEY_ID, D_MF_ID, D_MF_ACC_ID, D_MASTER_USER, D_F_ID, D_NUMBER, D_DDATE, D_DATE1, D_DATE2,
                 D_DOGOVOR, D_TOTAL, D_TOTAL_NET, D_VAT, D_VAT_RATE, D_VAT_VAL, D_NR_VAL, D_NR, D_KURS,
                 D_SUM1, D_SUM1_NET, D_SUM1_VAT, D_SUM1_NR, D_SUM2, D_SUM2_NET, D_SUM2_VAT, D_SUM2_NR,
                 D_IMPORTANCE, D_SVC_ALERT_ACTIVE, D_ACTIVE, D_IS_DELETED, D_IS_TEMPLATE, D_STATUS)
VALUES (2, 1, 1, 1, 2, '2/Д', '2026-02-10 00:00:00', '2026-02-10 00:00:00', '2026-12-31 00:00:00',
        'Договір поставки № 2/Д від 10.02.2026', 1200, 1000, 200, '+', 20, 0, 0, 1, 1200, 1000, 200, 0, 0,
        0, 0, 0, 100, -1, -1, 0, 0, 'Діючий');

/* The goods the contracts were made for: their lines give the contracts' totals. */
INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (7, 'DOG', 1, 1, 'Папір офісний А4', 'Папір офісний А4, 500 аркушів', 'tovar', 'P-A4', 'пач.', 40, 125, 0, 125,
        5000, 1000, 0, 6000, '+', 20, 'UAH');
INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (8, 'DOG', 2, 2, 'Ручка кулькова синя', 'Ручка кулькова, синя', 'tovar', 'R-01', 'шт.', 80, 12.5, 0, 12.5,
        1000, 200, 0, 1200, '+', 20, 'UAH');

/* Invoices */
INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_F_ID, S_MF_ACC_ID, S_NUMBER, S_DDATE, S_DATE_EX, S_DOGOVOR, S_TOTAL, S_TOTAL_NET,
                   S_VAT, S_VAT_RATE, S_VAT_VAL, S_NR_VAL, S_NR, S_KURS, S_TOTAL_PAID, S_TOTAL_DEBT, S_ACTIVE,
                   S_IS_DELETED, S_IS_TEMPLATE, S_PAID, S_MASTER_USER, S_USERNAME)
VALUES (1, 1, 1, 1, '1', '2026-01-12 00:00:00', '2026-01-22 00:00:00', 'Договір поставки № 1/Д від 05.01.2026',
        1800, 1500, 300, '+', 20, 0, 0, 1, 0, 1800, -1, 0, 0, 0, 1, 'Демо');
INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_F_ID, S_MF_ACC_ID, S_NUMBER, S_DDATE, S_DATE_EX, S_DOGOVOR, S_TOTAL, S_TOTAL_NET,
                   S_VAT, S_VAT_RATE, S_VAT_VAL, S_NR_VAL, S_NR, S_KURS, S_TOTAL_PAID, S_TOTAL_DEBT, S_ACTIVE,
                   S_IS_DELETED, S_IS_TEMPLATE, S_PAID, S_MASTER_USER, S_USERNAME)
VALUES (2, 1, 2, 1, '2', '2026-02-16 00:00:00', '2026-02-26 00:00:00', 'Договір поставки № 2/Д від 10.02.2026',
        510, 425, 85, '+', 20, 0, 0, 1, 0, 510, -1, 0, 0, 0, 1, 'Демо');

INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (1, 'SCHET', 1, 1, 'Папір офісний А4', 'Папір офісний А4, 500 аркушів', 'tovar', 'P-A4', 'пач.', 10, 125, 0, 125, 1250, 250, 0, 1500, '+', 20, 'UAH');
INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (2, 'SCHET', 1, 2, 'Ручка кулькова синя', 'Ручка кулькова, синя', 'tovar', 'R-01', 'шт.', 20, 12.5, 0, 12.5, 250, 50, 0, 300, '+', 20, 'UAH');
INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (3, 'SCHET', 2, 3, 'Папка-реєстратор', 'Папка-реєстратор, 75 мм', 'tovar', 'F-75', 'шт.', 5, 85, 0, 85, 425, 85, 0, 510, '+', 20, 'UAH');

/* Waybills */
INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_F_ID, R_MF_ACC_ID, R_NUMBER, R_DDATE, R_TOTAL, R_TOTAL_NET, R_VAT, R_VAT_RATE,
                    R_VAT_VAL, R_NR_VAL, R_NR, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE, R_MASTER_USER, R_USERNAME, R_ORDER_TEXT)
VALUES (1, 1, 1, 1, '1', '2026-01-14 00:00:00', 1800, 1500, 300, '+', 20, 0, 0, -1, 0, 0, 1, 'Демо',
        'Рахунок № 1 від 12.01.2026');
INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_F_ID, R_MF_ACC_ID, R_NUMBER, R_DDATE, R_TOTAL, R_TOTAL_NET, R_VAT, R_VAT_RATE,
                    R_VAT_VAL, R_NR_VAL, R_NR, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE, R_MASTER_USER, R_USERNAME, R_ORDER_TEXT)
VALUES (2, 1, 2, 1, '2', '2026-02-18 00:00:00', 510, 425, 85, '+', 20, 0, 0, -1, 0, 0, 1, 'Демо',
        'Рахунок № 2 від 16.02.2026');

INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (4, 'RASHOD', 1, 1, 'Папір офісний А4', 'Папір офісний А4, 500 аркушів', 'tovar', 'P-A4', 'пач.', 10, 125, 0, 125, 1250, 250, 0, 1500, '+', 20, 'UAH');
INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (5, 'RASHOD', 1, 2, 'Ручка кулькова синя', 'Ручка кулькова, синя', 'tovar', 'R-01', 'шт.', 20, 12.5, 0, 12.5, 250, 50, 0, 300, '+', 20, 'UAH');
INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_LNAME, TT_KIND, TT_CODE, TT_UNIT,
                       TT_NUMBER, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_NR, TT_TOTAL, TT_VAT_RATE,
                       TT_VAT_VAL, TT_CURRENCY)
VALUES (6, 'RASHOD', 2, 3, 'Папка-реєстратор', 'Папка-реєстратор, 75 мм', 'tovar', 'F-75', 'шт.', 5, 85, 0, 85, 425, 85, 0, 510, '+', 20, 'UAH');

/* The firm's number counters follow the documents above, so a new document gets the next number. */
INSERT INTO DOC_NUM (DN_KEY_ID, DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT)
VALUES (1, 'MY_FIRM', 1, 'DOG', 2, '_номер_/Д');
INSERT INTO DOC_NUM (DN_KEY_ID, DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT)
VALUES (2, 'MY_FIRM', 1, 'SCHET', 2, '_номер_');
INSERT INTO DOC_NUM (DN_KEY_ID, DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT)
VALUES (3, 'MY_FIRM', 1, 'RASHOD', 2, '_номер_');

/* The keys the program gives next follow the rows above. */
SET GENERATOR USERS_KEY_GEN TO 1;
SET GENERATOR PERIOD_KEY_GEN TO 1;
SET GENERATOR JUR_FIRM_KEY_GEN TO 1;
SET GENERATOR MFIRM_KEY_GEN TO 1;
SET GENERATOR FBANK_KEY_GEN TO 1;
SET GENERATOR FIRM_KEY_GEN TO 3;
SET GENERATOR FCONTACT_KEY_GEN TO 3;
SET GENERATOR TOVAR_KEY_GEN TO 4;
SET GENERATOR DOG_KEY_GEN TO 2;
SET GENERATOR SCHET_KEY_GEN TO 2;
SET GENERATOR RASHOD_KEY_GEN TO 2;
SET GENERATOR DOC_TOVAR_KEY_GEN TO 8;
SET GENERATOR MFCONTACT_KEY_GEN TO 3;
SET GENERATOR DOC_NUM_KEY_GEN TO 3;
