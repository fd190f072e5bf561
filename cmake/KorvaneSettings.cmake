# Build settings. They are compiled into src/buildinfo's generated header.
# Change them with -D at configure time. Only a build with
# KORVANE_DEV_OVERRIDES lets the environment replace a few of them (see
# src/buildinfo/settings.hpp); release and package builds leave it off.
set(KORVANE_BACKEND_URL "https://api.korvane.net" CACHE STRING "Backend base URL (HTTPS origin, no trailing slash)")
set(KORVANE_APP_ID "net.korvane.client" CACHE STRING "Application identifier")
set(KORVANE_SINGLE_INSTANCE_ID "net.korvane.client.instance" CACHE STRING "Single-instance identifier (hashed into the loopback port)")
set(KORVANE_VERSION "2.1.0" CACHE STRING "Current version")
set(KORVANE_RELEASE_REPO "Korvane/APP" CACHE STRING "Release repository (owner/name)")
set(KORVANE_RELEASE_API_BASE "https://api.github.com" CACHE STRING "Release API base address")
set(KORVANE_STATUS_METRICS_URL "https://status.korvane.net" CACHE STRING "Status metrics origin (the path /metrics is appended)")
set(KORVANE_STATUS_KEY_MASKED "MWWqceIw2S5mtHGoIos5IqMZ8HHdaHHzTacggD8joR/wd9pvcPBKqCGJPCM=" CACHE STRING "Status metrics access key, masked (60 Base64 characters)")
set(KORVANE_STATUS_KEY_MASK "5a13c72e9144b8" CACHE STRING "Status metrics access key mask (7 bytes, hex)")
set(KORVANE_DISCORD_CLIENT_ID "1318411598812708864" CACHE STRING "Default chat-presence application id (\"0\" turns presence off)")
set(KORVANE_WEBSITE_URL "https://korvane.net" CACHE STRING "Product web site address")
# Defaults to on in test builds and off in release builds (KORVANE_BUILD_TESTS
# off); once configured, the build directory keeps its value.
option(KORVANE_DEV_OVERRIDES "Let KORVANE_DEV_* environment variables set the origins, an extra CA file and the single-instance identifier" ${KORVANE_BUILD_TESTS})
set(KORVANE_EMBED_ENGINE "" CACHE FILEPATH "Engine executable (sing-box) to embed; empty embeds none")
