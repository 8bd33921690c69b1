# The first-video tour's sample clip and its still, made at build time by the ffmpeg tool into the
# build tree and compiled into the tour's library as ":/samples/first-steps.mp4" and
# ":/samples/first-steps.jpg". A 1280 x 720 clip of 4.0 s at 30 fps (a new project's rate) with
# sound: drifting colour gradients, a soft square crossing them and a quiet tone. The sample picker states 1280, 720 and 4 as constants;
# change them together with this rule.
#
# kd_add_sample_clip(<target>) adds the two files to the target's resources.
find_program(KD_FFMPEG ffmpeg REQUIRED)

function(kd_add_sample_clip target)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/samples")
  set(clip "${folder}/first-steps.mp4")
  set(still "${folder}/first-steps.jpg")
  add_custom_command(
    OUTPUT "${clip}" "${still}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${KD_FFMPEG}" -y -loglevel error
            -f lavfi -i "gradients=s=1280x720:r=30:d=4:speed=0.02:c0=0x1f4f9a:c1=0xe3a23b:c2=0x8a4c9e:c3=0x2f9f7f:c4=0xd0503f:n=5:x0=0:y0=0:x1=1280:y1=720:type=linear:seed=7,drawbox=x='mod(t*240,1480)-200':y=420:w=200:h=200:color=white@0.35:t=fill"
            -f lavfi -i "sine=f=262:sample_rate=48000:d=4,volume=0.15,afade=t=in:d=0.3,afade=t=out:st=3.6:d=0.4"
            -t 4 -c:v libx264 -preset veryfast -crf 26 -pix_fmt yuv420p -threads 1
            -c:a aac -b:a 96k -movflags +faststart -map_metadata -1 -fflags +bitexact "${clip}"
    COMMAND "${KD_FFMPEG}" -y -loglevel error -ss 2 -i "${clip}" -frames:v 1 -q:v 3 "${still}"
    DEPENDS "${PROJECT_SOURCE_DIR}/resources/samples/SampleClip.cmake"
    COMMENT "Making the tour's sample clip"
    VERBATIM)
  qt_add_resources(${target} "kd_samples" PREFIX "/samples" BASE "${folder}" FILES "${clip}" "${still}")
endfunction()
