-- A file's note holds the whole reason an import refused its file, not its first 100 characters.
ALTER TABLE TBL_FILES ALTER COLUMN TF_NOTES TYPE VARCHAR(2000);
