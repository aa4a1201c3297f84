-- Tables of the patrol-round database, SQLite edition.
-- Date-times are TEXT in exactly the form 'yyyy-MM-dd HH:mm:ss.zzz': stored and
-- bound values compare as text, so any other form (ISO 'T', no milliseconds)
-- is refused here instead of silently falling outside every time window.
-- Text lengths are checked like the other servers do; small integers are
-- declared INTEGER so that the driver reports them as numbers.

CREATE TABLE Instalacao (
    IdRegInst INTEGER PRIMARY KEY,
    NomeInstalacao VARCHAR(100) CHECK (length(NomeInstalacao) <= 100)
);

CREATE TABLE Grupo (
    IdRegGrp INTEGER PRIMARY KEY,
    NomeGrupo VARCHAR(100) CHECK (length(NomeGrupo) <= 100)
);

CREATE TABLE GrpInst (
    ApGrp INTEGER NOT NULL,
    ApInst INTEGER NOT NULL
);

CREATE TABLE Utilizadores (
    IdRegUtiliz INTEGER PRIMARY KEY AUTOINCREMENT,
    NomeUtilizador VARCHAR(25) CHECK (length(NomeUtilizador) <= 25),
    DataEntrada TEXT CHECK (DataEntrada IS NULL OR (length(DataEntrada) = 23 AND DataEntrada GLOB
        '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]')),
    Password VARCHAR(10) CHECK (length(Password) <= 10),
    EMail VARCHAR(75) CHECK (length(EMail) <= 75)
);

CREATE TABLE UtilizGrp (
    ApUtiliz INTEGER NOT NULL,
    ApGrp INTEGER NOT NULL,
    Estado INTEGER DEFAULT 0
);

CREATE TABLE UtilizInst (
    ApUtiliz INTEGER NOT NULL,
    ApInst INTEGER NOT NULL,
    Estado INTEGER DEFAULT 0
);

CREATE TABLE RondasEstado (
    IdRegRdEst INTEGER PRIMARY KEY AUTOINCREMENT,
    ApIdInstalacao INTEGER,
    Activo INTEGER DEFAULT 0,
    Avisos VARCHAR(30) CHECK (length(Avisos) <= 30),
    EnvioEMail INTEGER DEFAULT 0,
    EmailDeAviso VARCHAR(150) CHECK (length(EmailDeAviso) <= 150)
);

CREATE TABLE RondasPonto (
    IdReRdPnt INTEGER PRIMARY KEY AUTOINCREMENT,
    ApIdInstalacao INTEGER,
    Activo INTEGER DEFAULT 0,
    DescLocal VARCHAR(30) CHECK (length(DescLocal) <= 30)
);

CREATE TABLE RondaNome (
    IdRegRdNome INTEGER PRIMARY KEY AUTOINCREMENT,
    ApIdInstalacao INTEGER,
    Tempo INTEGER DEFAULT 0,
    NomeId VARCHAR(30) CHECK (length(NomeId) <= 30)
);

CREATE TABLE RondaPntValid (
    IdRegRdPVal INTEGER PRIMARY KEY AUTOINCREMENT,
    ApIdInstalacao INTEGER,
    IdPos INTEGER DEFAULT 0,
    ApNomeId INTEGER,
    ApPntRonda INTEGER
);

CREATE TABLE RondasHistorial (
    IdRegRdHist INTEGER PRIMARY KEY AUTOINCREMENT,
    ApIdInstalacao INTEGER,
    TipoRonda INTEGER DEFAULT 0,
    IdRondaPonto INTEGER,
    ApRondaNome INTEGER,
    DataPontoLido TEXT CHECK (DataPontoLido IS NULL OR (length(DataPontoLido) = 23 AND DataPontoLido GLOB
        '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]')),
    CodigoErro INTEGER DEFAULT 0,
    FotoCtrl BLOB,
    Obs VARCHAR(60) CHECK (length(Obs) <= 60),
    Email INTEGER DEFAULT 0
);

CREATE INDEX IX_RondasHistorial_Ponto ON RondasHistorial (IdRondaPonto);
CREATE INDEX IX_RondasHistorial_Ronda ON RondasHistorial (ApRondaNome);
CREATE INDEX IX_RondasHistorial_InstData ON RondasHistorial (ApIdInstalacao, DataPontoLido, CodigoErro);
CREATE INDEX IX_RondaPntValid_Ronda ON RondaPntValid (ApNomeId);
CREATE INDEX IX_RondaPntValid_Ponto ON RondaPntValid (ApPntRonda);
