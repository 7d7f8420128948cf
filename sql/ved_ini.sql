-- Rows a new main database needs for its first login.

/* The administrator: chosen in the login dialog, he logs in with an empty password
   (an empty U_PASSWORD is an empty password). U_ADMIN = -1 gives him every right
   of every kind without any access group; U_PERIOD_ALL and U_MY_FIRM_ALL = -1 let
   him into every period and own firm. The key comes from USERS_KEY_GEN. */
INSERT INTO USERS (U_KEY_ID, U_GRP_ID, U_SNAME, U_LOGIN, U_PASSWORD, U_ADMIN, U_PERIOD_ALL, U_MY_FIRM_ALL)
VALUES (0, NULL, 'Адміністратор', 'Адміністратор', '', -1, -1, -1);

-- The first accounting period, named like a new one in the period editor (today's date).
INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME)
  SELECT 0, LPAD(EXTRACT(DAY FROM CURRENT_TIMESTAMP), 2, '0') || '.' ||
            LPAD(EXTRACT(MONTH FROM CURRENT_TIMESTAMP), 2, '0') || '.' || EXTRACT(YEAR FROM CURRENT_TIMESTAMP)
  FROM RDB$DATABASE;

/* The currency-rate download's settings of the first period, as the period settings'
   button writes them (texts wrapped in "_", as the settings store keeps them). The
   first period is the only one yet. */
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: лінк', '_https://bank.gov.ua/ua/markets/exchangerates_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: автоматична загрузка EUR/UAH', -1 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: точність EUR/UAH', 2 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: ділити на значення EUR/UAH', 100 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: добавка зліва EUR/UAH', '_ <td class="cell">Євро</td>^p^p          <td class="cell_c">_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: добавка справа EUR/UAH', '_</td>_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: автоматична загрузка USD/UAH', -1 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: точність USD/UAH', 2 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: ділити на значення USD/UAH', 100 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: добавка зліва USD/UAH', '_<td class="cell">Долар США</td>^p^p          <td class="cell_c">_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: добавка справа USD/UAH', '_</td>_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: автоматична загрузка RUR/UAH', -1 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: точність RUR/UAH', 4 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER)
  SELECT PD_KEY_ID, 'Курс', 'Курс: ділити на значення RUR/UAH', 10 FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: добавка зліва RUR/UAH', '_<td class="cell">Російський рубль</td>^p^p          <td class="cell_c">_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: добавка справа RUR/UAH', '_</td>_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: остання валюта 1', '_RUR_' FROM PERIOD;
INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING)
  SELECT PD_KEY_ID, 'Курс', 'Курс: остання валюта 2', '_UAH_' FROM PERIOD;

/* The contact history's first group: an entry needs a group to be saved, and the
   journal's groups belong to no period (G_PERIOD_ID 0). The key comes from GRP_KEY_GEN. */
INSERT INTO GRP (G_KEY_ID, G_PERIOD_ID, G_MASTER_TABLE, G_SNAME)
VALUES (0, 0, 'FIRM_HIS', 'Загальна');
