-- Content database of the game: player levels, PR cards and election locations.
-- Built at build time into databases/data.db; the game opens it read-only.
PRAGMA foreign_keys = ON;

CREATE TABLE levels (
  id                INTEGER PRIMARY KEY,   -- the level, 1.. without gaps
  exp               INTEGER NOT NULL,      -- experience at which the level begins
  max_card_level    INTEGER NOT NULL CHECK (max_card_level BETWEEN 1 AND 11),
  min_election_type INTEGER NOT NULL CHECK (min_election_type BETWEEN 1 AND 4),
  max_elections     INTEGER NOT NULL,      -- elections a candidate may stand in at once
  win_exp           INTEGER NOT NULL,      -- experience for a won election
  max_promises      INTEGER NOT NULL       -- return votes the player may owe at once
);

CREATE TABLE cards (
  id              INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 200),
  type            INTEGER NOT NULL CHECK (type IN (1, 2, 3)),     -- 1 white PR, 2 black PR, 3 neutral
  rarity          INTEGER NOT NULL CHECK (rarity IN (1, 2, 3)),   -- 1 bronze, 2 silver, 3 gold
  level           INTEGER NOT NULL CHECK (level BETWEEN 1 AND 11),
  action_amount   INTEGER NOT NULL,                               -- negative hurts a rival
  icon            TEXT NOT NULL,                                  -- images/card-icons/<icon>.png
  name_ru         TEXT NOT NULL,
  name_en         TEXT NOT NULL,
  description_ru  TEXT NOT NULL,
  description_en  TEXT NOT NULL,
  conditions_ru   TEXT NOT NULL,
  conditions_en   TEXT NOT NULL,
  UNIQUE (type, level, rarity)
);

-- Places where elections are held: countries (president), regions (governor), cities (mayor).
-- kind and parent_id are extra columns for tools; the game reads the others.
CREATE TABLE locations (
  id            INTEGER PRIMARY KEY,
  kind          TEXT NOT NULL CHECK (kind IN ('country', 'region', 'city')),
  parent_id     INTEGER REFERENCES locations (id),
  name_ru       TEXT NOT NULL,
  name_en       TEXT NOT NULL,
  icon          TEXT,                   -- images/goroda/<icon>.png; NULL: the default picture
  country_icon  TEXT                    -- images/flags/<code>.png; NULL: the flag RU
);
