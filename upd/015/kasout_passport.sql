-- Cash payment orders keep the whole passport text: a database made before held 20 characters.
ALTER TABLE KASOUT ALTER COLUMN KO_PASSPORT TYPE VARCHAR(250);
