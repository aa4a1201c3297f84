-- Tables of the patrol-round database, Microsoft SQL Server edition.

CREATE TABLE Instalacao (
    IdRegInst int NOT NULL PRIMARY KEY,
    NomeInstalacao nvarchar(100) NULL
);

CREATE TABLE Grupo (
    IdRegGrp int NOT NULL PRIMARY KEY,
    NomeGrupo nvarchar(100) NULL
);

CREATE TABLE GrpInst (
    ApGrp int NOT NULL,
    ApInst int NOT NULL
);

CREATE TABLE Utilizadores (
    IdRegUtiliz int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    NomeUtilizador nvarchar(25) NULL,
    DataEntrada datetime2(3) NULL,
    Password nvarchar(10) NULL,
    EMail nvarchar(75) NULL
);

CREATE TABLE UtilizGrp (
    ApUtiliz int NOT NULL,
    ApGrp int NOT NULL,
    Estado smallint NULL DEFAULT 0
);

CREATE TABLE UtilizInst (
    ApUtiliz int NOT NULL,
    ApInst int NOT NULL,
    Estado smallint NULL DEFAULT 0
);

CREATE TABLE RondasEstado (
    IdRegRdEst int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    ApIdInstalacao int NULL,
    Activo smallint NULL DEFAULT 0,
    Avisos nvarchar(30) NULL,
    EnvioEMail smallint NULL DEFAULT 0,
    EmailDeAviso nvarchar(150) NULL
);

CREATE TABLE RondasPonto (
    IdReRdPnt int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    ApIdInstalacao int NULL,
    Activo smallint NULL DEFAULT 0,
    DescLocal nvarchar(30) NULL
);

CREATE TABLE RondaNome (
    IdRegRdNome int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    ApIdInstalacao int NULL,
    Tempo int NULL DEFAULT 0,
    NomeId nvarchar(30) NULL
);

CREATE TABLE RondaPntValid (
    IdRegRdPVal int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    ApIdInstalacao int NULL,
    IdPos smallint NULL DEFAULT 0,
    ApNomeId int NULL,
    ApPntRonda int NULL
);

CREATE TABLE RondasHistorial (
    IdRegRdHist int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    ApIdInstalacao int NULL,
    TipoRonda int NULL DEFAULT 0,
    IdRondaPonto int NULL,
    ApRondaNome int NULL,
    DataPontoLido datetime2(3) NULL,
    CodigoErro int NULL DEFAULT 0,
    FotoCtrl varbinary(max) NULL,
    Obs nvarchar(60) NULL,
    Email smallint NULL DEFAULT 0
);

CREATE INDEX IX_RondasHistorial_Ponto ON RondasHistorial (IdRondaPonto);
CREATE INDEX IX_RondasHistorial_Ronda ON RondasHistorial (ApRondaNome);
CREATE INDEX IX_RondasHistorial_InstData ON RondasHistorial (ApIdInstalacao, DataPontoLido, CodigoErro);
CREATE INDEX IX_RondaPntValid_Ronda ON RondaPntValid (ApNomeId);
CREATE INDEX IX_RondaPntValid_Ponto ON RondaPntValid (ApPntRonda);
