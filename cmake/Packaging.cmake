# The Debian package: `cpack -G DEB` in a build folder makes
# quorvel_<version>_<arch>.deb from what `install` puts in place.
include(GNUInstallDirs)

# The application id names the desktop entry and the metainfo. It follows the
# reverse-domain label the project already uses for its own names.
set(QUORVEL_APP_ID "com.quorvel.Quorvel")

# Installed programs find every library in the system folders; the build
# tree's search paths must not leak into the package.
set_target_properties(quorvel quorvel-tool quorvel-demo-service PROPERTIES INSTALL_RPATH "")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

add_subdirectory(packaging)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@users.noreply.c-seed-415217a6.example>"
    CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat client for large language model services")
# CPack writes the lines as they are; Debian wants them under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvel is a desktop chat client for large language models. It talks to
any model service that follows the OpenAI HTTP API conventions and draws the
answer while it streams in: Markdown with mathematics, tables and code blocks,
the model's reasoning, and the web-search sources the answer cites.

Conversations can be renamed, deleted and searched; messages edited and sent
again; answers regenerated. Pictures and documents can be attached, and a
message can be dictated.

The package also holds quorvel-tool, which runs parts of the client from the
command line, and quorvel-demo-service, a local stand-in for a model service
that quorvel --demo starts by itself.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time, which the linked libraries do not tell:
# the QML modules the interface imports and those they import in turn, the
# window-system plugins, the icon font, the GStreamer elements dictation
# builds its pipeline from (pulsesrc, audioconvert/audioresample, voaacenc,
# mp4mux), the SQLite driver of the saved search history, and libsecret,
# which QtKeychain opens by name for the desktop's Secret Service.
set(quorvel_runtime_depends
    qml6-module-qtquick
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qtquick-layouts
    qml6-module-qtquick-window
    qml6-module-qtquick-dialogs
    qml6-module-qtquick-shapes
    qml6-module-qt-labs-folderlistmodel
    qml6-module-qtqml-models
    qml6-module-qtqml-workerscript
    qml6-module-qtmultimedia
    qt6-qpa-plugins
    fonts-material-design-icons-iconfont
    fonts-dejavu-core
    gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good
    gstreamer1.0-plugins-bad
    gstreamer1.0-pulseaudio
    libqt6sql6-sqlite
    libsecret-1-0)
list(JOIN quorvel_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The desktop's own file dialogs (and its colours and fonts): through the
# portal where one runs, GTK's elsewhere. Qt picks the theme for the desktop
# it finds; without either the app shows a save sheet of its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-xdgdesktopportal-platformtheme, qt6-gtk-platformtheme")

include(CPack)
