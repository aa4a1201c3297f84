# The Debian package: cpack -G DEB (scripts/package) gives rondas_<version>_<arch>.deb.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr so that the program looks for its templates
# and its system configuration where the package puts them.
set(CPACK_PACKAGE_NAME rondas)
set(CPACK_PACKAGE_VENDOR "Velmora - Facility Management")
set(CPACK_PACKAGE_CONTACT "Velmora - Facility Management")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Supervisão das rondas de vigilância")
set(CPACK_PACKAGE_DESCRIPTION
    "Cliente de secretária para supervisionar as rondas dos vigilantes: leituras dos pontos
de controlo, validação das rondas, correio das leituras com problema, configuração dos
estados, pontos e rondas, utilizadores, livros de Excel e carta de controlo, numa base de
dados partilhada SQLite, PostgreSQL ou SQL Server. Inclui rondas report (os livros sem
janelas) e rondas-demogen (a base de dados de demonstração).")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The example in /etc is installed at an absolute place.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # rondas_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the programs link come from dpkg-shlibdeps; the database drivers are
# plugins, which it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
# Qt's own dialogs in Portuguese; SQL Server through ODBC and FreeTDS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6sql6-odbc, unixodbc, tdsodbc")
# xdg-utils opens the reports; its own recommendations would bring the C preprocessor.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils, thunderbird, libreoffice-calc")
set(RONDAS_CONFFILES ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
file(WRITE ${RONDAS_CONFFILES} "${CMAKE_INSTALL_FULL_SYSCONFDIR}/rondas/rondas.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${RONDAS_CONFFILES})

include(CPack)
