# What `cmake --install` puts below the prefix, and the Debian package made from it with CPack
# (scripts/package). Included at the end of the top CMakeLists.txt, so every target is known.
include(GNUInstallDirs)

set(SONNEX_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/sonnex)

# The installed programs find the report module in their private library folder, wherever the
# prefix is; the build tree keeps its own run paths.
file(RELATIVE_PATH sonnex_bin_to_private_lib /${CMAKE_INSTALL_BINDIR} /${SONNEX_PRIVATE_LIBDIR})
# `sonnex_installed` builds what is installed and nothing else (scripts/package).
add_custom_target(sonnex_installed)
set(sonnex_programs sonnex sonnexctl sonnexctl-report zelgen)
foreach(program IN LISTS sonnex_programs)
    if(TARGET ${program})
        set_target_properties(${program} PROPERTIES
            INSTALL_RPATH "$ORIGIN/${sonnex_bin_to_private_lib}")
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        add_dependencies(sonnex_installed ${program})
    endif()
endforeach()

# The report module is a library of the program's own, not one for other programs to link.
if(TARGET ZelReport)
    set_target_properties(ZelReport PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ZelReport
            LIBRARY DESTINATION ${SONNEX_PRIVATE_LIBDIR} NAMELINK_SKIP
            RUNTIME DESTINATION ${SONNEX_PRIVATE_LIBDIR})
    add_dependencies(sonnex_installed ZelReport)
endif()

# The user guide, which Help Topics opens (the program looks for it there, see app/).
install(FILES ${PROJECT_SOURCE_DIR}/app/help/user-guide.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/sonnex/help)

# Desktop integration: the menu entry, its icon, and the file types Sonnex opens.
set(sonnex_desktop_dir ${PROJECT_SOURCE_DIR}/app/desktop)
install(FILES ${sonnex_desktop_dir}/sonnex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${sonnex_desktop_dir}/sonnex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${sonnex_desktop_dir}/sonnex-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME sonnex.xml)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonnex)
set(CPACK_PACKAGE_VENDOR Quillmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Review recorded telephone calls")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonnex indexes the call recordings (.zel) of watched folders and shows them in call lists \
to play, bookmark, comment, score, export and mail. It also builds reports of listed calls. \
The package holds the program, the command-line tools sonnexctl and zelgen, and the report \
module.")
set(CPACK_PACKAGE_CONTACT "Quillmoor Sonnex developers <sonnex@quillmoor.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debugging symbols stay in the build; a package made from a RelWithDebInfo tree stays small.
set(CPACK_STRIP_FILES TRUE)
# Libraries the programs link are found by dpkg-shlibdeps; what they only use at run time is
# named here: the ODBC driver and its registration tool, the Qt platform plugins and the
# desktop hand-offs (xdg-email, xdg-open).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The report module is the package's own: dpkg-shlibdeps finds it where it was built.
if(TARGET ZelReport)
    get_target_property(sonnex_report_dir ZelReport LIBRARY_OUTPUT_DIRECTORY)
    if(NOT sonnex_report_dir)
        get_target_property(sonnex_report_dir ZelReport BINARY_DIR)
    endif()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${sonnex_report_dir})
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqliteodbc, odbcinst, qt6-qpa-plugins, xdg-utils")
# The icon theme's SVG reader, a sound server to play through, and Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6, pulseaudio | pipewire-pulse, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
