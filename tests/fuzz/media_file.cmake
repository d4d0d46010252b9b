# FFmpeg is not instrumented: the coverage comes only from the media layer and
# the stream's copy, so a short run finds what there is.
ulx_add_fuzzer(media_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/media_file.cpp SECONDS 10
  LIBS video_dshow platform_media platform_audio video foundation)
