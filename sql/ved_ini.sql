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
