# `make deb`: a Debian package of both programs with their manuals, desktop entries,
# icons and the user service, named ostrevo_<version>_<arch>.deb. The libraries the
# programs link are found by dpkg-shlibdeps; the GStreamer plugins and Qt's platform
# plugins they load at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrevo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ostrevo developers <ostrevo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Security-camera station and archive viewer")
set(CPACK_PACKAGE_DESCRIPTION
  "Ostrevo records motion from webcams, capture cards and network cameras into JPEG archives with retention; its viewer plays a camera's archive.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-qpa-plugins")
# The viewer exports clips as H.264 with x264enc (plugins-ugly); without it, as Matroska.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-pipewire, gstreamer1.0-plugins-ugly")
include(CPack)
