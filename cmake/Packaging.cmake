# A Debian package of what `cmake --install` puts in place, made from the
# build tree with `cpack -G DEB`. Its Depends are computed from the
# libraries the executables link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "Veltrane developers")
set(CPACK_PACKAGE_CONTACT "Veltrane maintainers <maintainers@veltrane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Backlink monitor: checks that other sites still link to yours")
set(CPACK_PACKAGE_DESCRIPTION "Veltrane keeps a list of pages that should link to your \
site, fetches them on a schedule and shows whether each link is there, marked nofollow or gone. \
veltrane-check does the same from the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY veltrane)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's icons are SVG, drawn by a Qt plug-in that is loaded, not
# linked, so dpkg-shlibdeps cannot see it; the computed list is added to this.
if(VELTRANE_BUILD_UI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
endif()
# Pages built by scripts are rendered in a headless browser, run as a
# separate program when it is there; without it the raw page is judged.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium-headless-shell | chromium")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Packages are made only of a configured build tree, never from sources.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
