
## bench_effect_core, condition B
# load average 5.86 7.76 12.48 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_effect_core
# source check: testsrc2 1920x1080, 8 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
row tables color_correction | B | 1.51 ms | peer lutrgb=r='clip((val-128)*1.2+128+25,0,255)':g='clip((val-128)*1.2+128+25,0,255)':b='clip((val-128)*1.2+128+25,0,255)' 2.05 ms | ratio 0.73x | goal <= 1x peer | met
row tables curves | B | 2.46 ms | peer curves=master='0/0 0.25/0.3 0.5/0.5 0.75/0.8 1/1':red='0/0 0.5/0.55 1/1' 3.33 ms | ratio 0.74x | goal <= 1x peer | met
row tables lift_gamma_gain | B | 2.62 ms | peer lutrgb=r='clip(pow(val/255,1/1.3)*1.1*255,0,255)':g='clip(pow(val/255,1/1.3)*1.1*255,0,255)':b='clip(pow(val/255,1/1.3)*1.1*255,0,255)' 2.78 ms | ratio 0.94x | goal <= 1x peer | met
row saturation | B | 3.75 ms | peer colorchannelmixer=1.3937:-0.3576:-0.0361:0:-0.1063:1.1424:-0.0361:0:-0.1063:-0.3576:1.4639 6.47 ms | ratio 0.58x | goal <= 1x peer | met
row color_wheels | B | 3.04 ms | peer colorbalance=rs=-0.2:bs=0.2:rh=0.15:bh=-0.1 20.60 ms | ratio 0.15x | goal <= 1x peer | met
row lut 33 | B | 20.06 ms | peer lut3d=file='/tmp/bench_effect_core-NcbHsy/grade-33.cube':interp=trilinear 18.70 ms | ratio 1.07x | goal <= 1x peer | missed: a trilinear lookup of eight table entries in double for every pixel, one pixel at a time with its three channels in the lanes of one AVX register | first-use load of the 33-point .cube file 160.6 ms
row lut 65 | B | 15.02 ms | peer lut3d=file='/tmp/bench_effect_core-NcbHsy/grade-65.cube':interp=trilinear 26.68 ms | ratio 0.56x | goal <= 1x peer | met | first-use load of the 65-point .cube file 1386.1 ms
row blur 8 | B | 16.85 ms | peer boxblur=8:3 136.30 ms | ratio 0.12x | goal <= 1x peer | met
row blur 200 | B | 15.55 ms | peer gblur=sigma=100.0 41.89 ms | ratio 0.37x | goal <= 1x peer | met
row sharpen | B | 24.51 ms | peer unsharp=5:5:0.8:5:5:0.8 23.24 ms | ratio 1.05x | goal <= 1x peer | missed: a box blur of a copy of the whole frame and a table mix of every channel with it
row denoise | B | 44.41 ms | peer hqdn3d 14.90 ms | ratio 2.98x | goal <= 1x peer | missed: an edge-keeping weighted mean of every pixel's neighbours along rows, then along columns through two transpositions, in float as the one-pixel form: eight pixels a register with AVX2 and two table gathers a tap; the filter works on planar 8-bit
row vignette | B | 11.21 ms | peer vignette 39.90 ms | ratio 0.28x | goal <= 1x peer | met
row view360 | B | 47.41 ms | peer v360=input=equirect:output=flat:h_fov=90:v_fov=59:interp=linear 18.58 ms | ratio 2.55x | goal <= 1x peer | missed: a turned ray, two atan2 calls of the C library and a square root for every pixel, then a bilinear sample two channels a register
row crop | B | 0.52 ms | peer crop=iw*0.8:ih*0.8,pad=iw/0.8:ih/0.8:(ow-iw)/2:(oh-ih)/2 2.74 ms | ratio 0.19x | goal <= 1x peer | met
row transform | B | 12.08 ms | peer rotate=a=10*PI/180:bilinear=1 16.47 ms | ratio 0.73x | goal <= 1x peer | met
row hsl | B | 30.66 ms | peer huesaturation=hue=20:colors=b 7.04 ms | ratio 4.36x | goal <= 1x peer | missed: a trilinear lookup in a 33-point table in double for every pixel, one pixel at a time with its three channels in the lanes of one AVX register (huesaturation computes another formula: speed only)
# rows: 11 met, 5 missed, 0 without a goal

## bench_effect_families, condition B
# load average 9.62 8.43 12.34 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_effect_families
# source check: testsrc2 1920x1080, 8 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
row duotone | B | 5.68 ms | peer lutrgb=r='val*0.6+40':g='val*0.4+20':b='val*0.9' 2.19 ms | ratio 2.59x | goal <= 1x peer | missed: per-pixel stylize: a luma, its division by the alpha and a mix towards two colours in double for every pixel, four opaque pixels to a register with AVX2 (the bytes of the one-pixel form); the filter reads one 8-bit table per channel
row invert | B | 1.09 ms | peer negate 2.91 ms | ratio 0.37x | goal <= 1x peer | met
row mosaic | B | 5.90 ms | peer pixelize=w=28:h=28 11.88 ms | ratio 0.50x | goal <= 1x peer | met
row zoom_blur | B | 117.77 ms | limit budget 33.33 ms | ratio 3.53x | goal <= 1x budget | missed: painter-drawn: twelve full-frame smooth QPainter layers on the calling thread; the look fixes the count
row glow | B | 48.41 ms | peer gblur=sigma=12 42.14 ms | ratio 1.15x | goal <= 1x peer | missed: painter-drawn: a threshold pass, the blur's smooth scaling of the frame to half size and back, and a screen blend of the whole frame
row light_leak | B | 22.02 ms | limit budget 33.33 ms | ratio 0.66x | goal <= 1x budget | met
row lens_flare | B | 8.55 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row glitch | B | 3.88 ms | limit budget 33.33 ms | ratio 0.12x | goal <= 1x budget | met
row rgb_split | B | 2.03 ms | peer rgbashift=rh=10:bh=-10:edge=smear 13.24 ms | ratio 0.15x | goal <= 1x peer | met
row flicker | B | 3.03 ms | peer lutrgb=r=val*0.8:g=val*0.8:b=val*0.8 2.20 ms | ratio 1.38x | goal <= 1x peer | missed: glitch and grain: one table read per channel of every pixel, three byte reads and a store, one pixel at a time
row film_grain | B | 4.52 ms | peer noise=alls=25:allf=t 11.73 ms | ratio 0.39x | goal <= 1x peer | met
row old_film | B | 24.89 ms | limit budget 33.33 ms | ratio 0.75x | goal <= 1x budget | met
row chroma_key | B | 14.15 ms | peer chromakey=0x00FF00:0.2:0.05 35.07 ms | ratio 0.40x | goal <= 1x peer | met
row wave | B | 1.73 ms | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row mirror | B | 1.27 ms | peer hflip 2.29 ms | ratio 0.55x | goal <= 1x peer | met
row fisheye | B | 40.28 ms | peer lenscorrection=k1=0.3:k2=0.1 20.42 ms | ratio 1.97x | goal <= 1x peer | missed: warps: a computed source position and a bilinear sample for every pixel
row twirl | B | 39.79 ms | limit budget 33.33 ms | ratio 1.19x | goal <= 1x budget | missed: warps: a computed source position and a bilinear sample for every pixel
row kaleidoscope | B | 40.20 ms | limit budget 33.33 ms | ratio 1.21x | goal <= 1x budget | missed: warps: a computed source position and a bilinear sample for every pixel
row tilt_shift | B | 37.53 ms | peer gblur=sigma=6 45.31 ms | ratio 0.83x | goal <= 1x peer | met
row bokeh | B | 8.95 ms | limit budget 33.33 ms | ratio 0.27x | goal <= 1x budget | met
row rain | B | 14.79 ms | limit budget 33.33 ms | ratio 0.44x | goal <= 1x budget | met
row snow | B | 1.29 ms | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row border | B | 14.43 ms | peer pad=iw:ih:0:0,drawbox=t=40:c=white 17.70 ms | ratio 0.81x | goal <= 1x peer | met
row black_white | B | 5.22 ms | peer colorchannelmixer=.2126:.7152:.0722:0:.2126:.7152:.0722:0:.2126:.7152:.0722 4.06 ms | ratio 1.28x | goal <= 1x peer | missed: per-pixel looks: a luma, a contrast and a mix in double for every pixel, four opaque pixels to a register with AVX2; the filter mixes 8-bit planes
row sepia | B | 4.95 ms | peer colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131 7.76 ms | ratio 0.64x | goal <= 1x peer | met
row cinematic | B | 14.83 ms | peer curves=preset=increase_contrast,colorbalance=rs=-0.1:bs=0.1:rh=0.1:bh=-0.1 20.84 ms | ratio 0.71x | goal <= 1x peer | met
row thermal | B | 12.27 ms | peer pseudocolor=preset=turbo 12.56 ms | ratio 0.98x | goal <= 1x peer | met
row color_pop | B | 18.31 ms | limit budget 33.33 ms | ratio 0.55x | goal <= 1x budget | met
row hue_shift | B | 6.87 ms | peer hue=h=120 13.13 ms | ratio 0.52x | goal <= 1x peer | met
row posterize | B | 2.61 ms | peer lutrgb=r=round(val/64)*64:g=round(val/64)*64:b=round(val/64)*64 1.93 ms | ratio 1.35x | goal <= 1x peer | missed: per-pixel looks: one table read per channel of every opaque pixel with the tables copied into each band, one pixel at a time
row sketch | B | 45.97 ms | peer sobel 18.51 ms | ratio 2.48x | goal <= 1x peer | missed: plane looks: separate luma planes, a blur and an edge kernel over the whole frame
row cartoon | B | 72.16 ms | limit budget 33.33 ms | ratio 2.16x | goal <= 1x budget | missed: plane looks: separate luma planes, a blur and an edge kernel over the whole frame
row emboss | B | 41.61 ms | peer convolution=-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2:-2 -1 0 -1 1 1 0 1 2 17.99 ms | ratio 2.31x | goal <= 1x peer | missed: plane looks: a luma plane, a relief kernel over it and a mix in double precision for every channel of every pixel; the filter is one 8-bit kernel
row neon_edges | B | 96.22 ms | peer edgedetect=mode=colormix 454.06 ms | ratio 0.21x | goal <= 1x peer | met
row halftone | B | 30.48 ms | limit budget 33.33 ms | ratio 0.91x | goal <= 1x budget | met
row letterbox | B | 0.31 ms | peer drawbox=x=0:y=0:w=iw:h=ih*0.128:t=fill,drawbox=x=0:y=ih*0.872:w=iw:h=ih*0.128:t=fill 9.88 ms | ratio 0.03x | goal <= 1x peer | met
row vhs | B | 49.38 ms | limit budget 33.33 ms | ratio 1.48x | goal <= 1x budget | missed: vhs: chroma bleed, line jitter, noise and a blur pass over the whole frame
row blendFramesPlain | B | 3.59 ms | peer tblend=all_mode=average 11.04 ms | ratio 0.33x | goal <= 1x peer | met
row morphBlend | B | 50.89 ms | peer minterpolate=fps=60:mi_mode=mci:me_mode=bidir 1730.00 ms | ratio 0.03x | goal <= 1x peer | met
# rows: 26 met, 13 missed, 0 without a goal

## bench_effect_packs, condition B
# load average 9.31 9.10 11.43 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_effect_packs
# source check: testsrc2 1920x1080, 8 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
row teal_orange | B | 11.56 ms | peer colorbalance=rs=-0.15:bs=0.15:rh=0.15:bh=-0.15,eq=contrast=1.12 30.86 ms | ratio 0.37x | goal <= 1x peer | met
row cyberpunk | B | 17.13 ms | peer colorbalance=rs=0.16:bs=0.16:gm=-0.06,eq=contrast=1.18 29.84 ms | ratio 0.57x | goal <= 1x peer | met
row golden_hour | B | 24.51 ms | peer colorbalance=rh=0.1:bh=-0.14,eq=saturation=1.1 28.49 ms | ratio 0.86x | goal <= 1x peer | met
row moody | B | 23.56 ms | peer curves=all='0/0.06 0.5/0.37 1/0.92',eq=saturation=0.65 11.14 ms | ratio 2.11x | goal <= 1x peer | missed: the look's double arithmetic for every pixel, two pixels to a register, with a power on each channel from two square roots; every channel depends on the luma, so no per-channel table gives its bytes, and the filters read per-channel 8-bit tables
row pastel | B | 13.60 ms | peer curves=all='0/0.2 1/1',eq=saturation=0.7 10.49 ms | ratio 1.30x | goal <= 1x peer | missed: the look's double arithmetic on all three channels for every pixel, two pixels to a register, unpremultiplied and premultiplied around it; every channel depends on the luma, so no per-channel table gives its bytes, and the filters read per-channel 8-bit tables
row matrix | B | 18.49 ms | peer lutrgb=r=val*0.3:g=val:b=val*0.3 1.92 ms | ratio 9.63x | goal <= 1x peer | missed: the look's double arithmetic for every pixel, two pixels to a register, and a power of the luma from tables and a series; the double luma takes millions of values, so no table of the bytes, and the filter reads per-channel 8-bit tables
row infrared | B | 13.15 ms | peer lutrgb=r=255-val:g=val:b=val*0.5 2.12 ms | ratio 6.19x | goal <= 1x peer | missed: the look's double arithmetic on all three channels for every pixel, two pixels to a register, unpremultiplied and premultiplied around it; every channel depends on the luma, so no per-channel table gives its bytes, and the filters read per-channel 8-bit tables
row faded_film | B | 12.47 ms | peer curves=all='0/0.1 1/0.9' 1.09 ms | ratio 11.45x | goal <= 1x peer | missed: the look's double arithmetic on all three channels for every pixel, two pixels to a register, unpremultiplied and premultiplied around it; every channel depends on the luma, so no per-channel table gives its bytes, and the filters read per-channel 8-bit tables
row crt | B | 30.50 ms | peer lenscorrection=k1=0.1:k2=0.05,vignette,noise=alls=12:allf=t 55.67 ms | ratio 0.55x | goal <= 1x peer | met
row led_dots | B | 29.56 ms | peer pixelize=width=16:height=16:mode=avg 9.47 ms | ratio 3.12x | goal <= 1x peer | missed: a cell mean, then a round lit dot drawn antialiased by QPainter in every cell
row chromatic_aberration | B | 32.41 ms | peer rgbashift=rh=-6:bh=6:edge=smear 10.39 ms | ratio 3.12x | goal <= 1x peer | missed: a copy of the frame and two displaced reads at double-precision positions for every pixel
row god_rays | B | 57.80 ms | limit budget 33.33 ms | ratio 1.73x | goal <= 1x budget | missed: a radial blur of the bright parts along rays from the light, many taps a pixel
row sparkles | B | 8.37 ms | limit budget 33.33 ms | ratio 0.25x | goal <= 1x budget | met
row fog | B | 16.78 ms | limit budget 33.33 ms | ratio 0.50x | goal <= 1x budget | met
row confetti | B | 3.34 ms | limit budget 33.33 ms | ratio 0.10x | goal <= 1x budget | met
row dust | B | 14.91 ms | limit budget 33.33 ms | ratio 0.45x | goal <= 1x budget | met
row esports_vivid | B | 75.83 ms | peer unsharp=5:5:0.6,eq=contrast=1.15:saturation=1.3 18.96 ms | ratio 4.00x | goal <= 1x peer | missed: an unsharp mask of the whole frame (a blur of radius 30 at full size) before the float colour pass
row frozen | B | 15.19 ms | peer colorbalance=bs=0.2:gs=-0.1:bh=0.1,eq=saturation=0.7 26.09 ms | ratio 0.58x | goal <= 1x peer | met
row sodium_night | B | 19.41 ms | peer pseudocolor=preset=magma 16.83 ms | ratio 1.15x | goal <= 1x peer | missed: the look's float arithmetic for every pixel, four pixels to a register, with the luma's power from a table and four pixels redone in float near a rounding step; the filter reads an 8-bit palette
row horror_green | B | 18.36 ms | peer colorbalance=gm=0.15:rs=-0.1,vignette 54.50 ms | ratio 0.34x | goal <= 1x peer | met
row hdr_pop | B | 52.28 ms | peer unsharp=13:13:1.2 17.69 ms | ratio 2.96x | goal <= 1x peer | missed: several full-frame planes (luma, blur, edges or noise) computed and mixed per pixel
row digicam_flash | B | 39.87 ms | peer pixelize=width=8:height=8,vignette 45.68 ms | ratio 0.87x | goal <= 1x peer | met
row camcorder | B | 101.94 ms | peer sobel 19.01 ms | ratio 5.36x | goal <= 1x peer | missed: a blur, an edge halo plane, a highlight glow and a chroma smear over the whole frame
row xray | B | 88.48 ms | peer negate,lutyuv=u=128:v=160 11.35 ms | ratio 7.80x | goal <= 1x peer | missed: a luma plane, its edges and their blurred glow, then a power from a table for every pixel
row low_hp | B | 25.76 ms | peer vignette,hue=s=0.3 41.61 ms | ratio 0.62x | goal <= 1x peer | met
row impact_frames | B | 0.00637 ms | peer negate 2.68 ms | ratio 0.00x | goal <= 1x peer | met
row liquid_chrome | B | 76.55 ms | limit budget 33.33 ms | ratio 2.30x | goal <= 1x budget | missed: a blurred luma plane, then a reflection ramp and an exp for every pixel
row holo_foil | B | 64.64 ms | limit budget 33.33 ms | ratio 1.94x | goal <= 1x budget | missed: a blurred luma plane, then three cosines and a hash for every pixel
row topo_lines | B | 86.46 ms | limit budget 33.33 ms | ratio 2.59x | goal <= 1x budget | missed: a blurred luma plane, contour bands and their antialiased edges for every pixel
row paper_cutout | B | 45.65 ms | peer lutrgb=r='floor(val/51)*51':g='floor(val/51)*51':b='floor(val/51)*51' 2.41 ms | ratio 18.92x | goal <= 1x peer | missed: a blur, a luma and a layer plane, then five layer reads, a grain noise and three rounded steps for every pixel (the steps four to a register); the filter is one 8-bit table
row replay_cam | B | 22.50 ms | peer drawbox=x=48:y=44:w=300:h=72:color=black@0.75:t=fill,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf:text=REPLAY:x=118:y=58:fontsize=46:fontcolor=white 0.80 ms | ratio 28.03x | goal <= 1x peer | missed: shapes and text drawn by QPainter on the calling thread over the whole frame
row security_cam | B | 37.29 ms | peer lenscorrection=k1=0.25:k2=0.05,noise=alls=20:allf=t,drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf:text='CAM 01':x=54:y=54:fontsize=38:fontcolor=white 23.44 ms | ratio 1.59x | goal <= 1x peer | missed: a computed source position and a bilinear sample for every pixel
row code_rain | B | 15.04 ms | limit budget 33.33 ms | ratio 0.45x | goal <= 1x budget | met
row lens_rain | B | 12.90 ms | limit budget 33.33 ms | ratio 0.39x | goal <= 1x budget | met
row lens_dirt | B | 32.97 ms | limit budget 33.33 ms | ratio 0.99x | goal <= 1x budget | met
row underwater | B | 25.96 ms | peer split=3[a][b][c];[b]lutrgb=r=128:g=val/8+124:b=128[x];[c]lutrgb=r=val/8+124:g=128:b=128[y];[a][x][y]displace 36.71 ms | ratio 0.71x | goal <= 1x peer | met
row tiny_planet | B | 31.11 ms | peer v360=input=equirect:output=sg:pitch=-90:interp=linear 36.09 ms | ratio 0.86x | goal <= 1x peer | met
row cracked_screen | B | 70.12 ms | limit budget 33.33 ms | ratio 2.10x | goal <= 1x budget | missed: the crack lines, their glints and the shifted shards, drawn by QPainter over the whole frame
row lightning | B | 12.67 ms | peer gblur=sigma=14 42.74 ms | ratio 0.30x | goal <= 1x peer | met
row fire_edge | B | 14.01 ms | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row frost | B | 38.80 ms | peer boxblur=8 86.02 ms | ratio 0.45x | goal <= 1x peer | met
# rows: 21 met, 20 missed, 0 without a goal

## bench_transitions, condition B
# load average 11.65 10.19 11.52 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_transitions
# source check: testsrc2 1920x1080, 8 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
# source check: smptehdbars 1920x1080, 8 frames; at most 0.91 % of pixels equal their left neighbour (limit 2 %): ok
row crossfade p0.1 | B | 1.55 ms | peer xfade=fade 4.23 ms | ratio 0.37x | goal <= 1x peer | met
row crossfade p0.5 | B | 1.66 ms | peer xfade=fade 4.23 ms | ratio 0.39x | goal <= 1x peer | met
row crossfade p0.9 | B | 2.00 ms | peer xfade=fade 4.23 ms | ratio 0.47x | goal <= 1x peer | met
row dip p0.1 | B | 2.27 ms | peer xfade=fadeblack 5.97 ms | ratio 0.38x | goal <= 1x peer | met
row dip p0.5 | B | 2.19 ms | peer xfade=fadeblack 5.97 ms | ratio 0.37x | goal <= 1x peer | met
row dip p0.9 | B | 2.13 ms | peer xfade=fadeblack 5.97 ms | ratio 0.36x | goal <= 1x peer | met
row wipe p0.1 | B | 1.28 ms | peer xfade=wipeleft 2.40 ms | ratio 0.53x | goal <= 1x peer | met
row wipe p0.5 | B | 1.54 ms | peer xfade=wipeleft 2.40 ms | ratio 0.64x | goal <= 1x peer | met
row wipe p0.9 | B | 0.88 ms | peer xfade=wipeleft 2.40 ms | ratio 0.37x | goal <= 1x peer | met
row slide p0.1 | B | 2.49 ms | peer xfade=slideleft 6.58 ms | ratio 0.38x | goal <= 1x peer | met
row slide p0.5 | B | 2.96 ms | peer xfade=slideleft 6.58 ms | ratio 0.45x | goal <= 1x peer | met
row slide p0.9 | B | 3.21 ms | peer xfade=slideleft 6.58 ms | ratio 0.49x | goal <= 1x peer | met
row iris p0.1 | B | 2.17 ms | peer xfade=circleopen 9.72 ms | ratio 0.22x | goal <= 1x peer | met
row iris p0.5 | B | 3.37 ms | peer xfade=circleopen 9.72 ms | ratio 0.35x | goal <= 1x peer | met
row iris p0.9 | B | 1.81 ms | peer xfade=circleopen 9.72 ms | ratio 0.19x | goal <= 1x peer | met
row clock p0.1 | B | 5.30 ms | peer xfade=radial 20.14 ms | ratio 0.26x | goal <= 1x peer | met
row clock p0.5 | B | 3.38 ms | peer xfade=radial 20.14 ms | ratio 0.17x | goal <= 1x peer | met
row clock p0.9 | B | 9.04 ms | peer xfade=radial 20.14 ms | ratio 0.45x | goal <= 1x peer | met
row pixelate p0.1 | B | 3.56 ms | peer xfade=pixelize 8.24 ms | ratio 0.43x | goal <= 1x peer | met
row pixelate p0.5 | B | 5.04 ms | peer xfade=pixelize 8.24 ms | ratio 0.61x | goal <= 1x peer | met
row pixelate p0.9 | B | 4.31 ms | peer xfade=pixelize 8.24 ms | ratio 0.52x | goal <= 1x peer | met
row zoom p0.1 | B | 10.24 ms | peer xfade=zoomin 9.47 ms | ratio 1.08x | goal <= 1x peer | missed: a full-frame pass that reads both pictures for every pixel
row zoom p0.5 | B | 10.30 ms | peer xfade=zoomin 9.47 ms | ratio 1.09x | goal <= 1x peer | missed: a full-frame pass that reads both pictures for every pixel
row zoom p0.9 | B | 9.44 ms | peer xfade=zoomin 9.47 ms | ratio 1.00x | goal <= 1x peer | met
row blur p0.1 | B | 16.71 ms | limit budget 33.33 ms | ratio 0.50x | goal <= 1x budget | met
row blur p0.5 | B | 24.21 ms | limit budget 33.33 ms | ratio 0.73x | goal <= 1x budget | met
row blur p0.9 | B | 20.45 ms | limit budget 33.33 ms | ratio 0.61x | goal <= 1x budget | met
row glitch p0.1 | B | 5.47 ms | limit budget 33.33 ms | ratio 0.16x | goal <= 1x budget | met
row glitch p0.5 | B | 5.97 ms | limit budget 33.33 ms | ratio 0.18x | goal <= 1x budget | met
row glitch p0.9 | B | 5.58 ms | limit budget 33.33 ms | ratio 0.17x | goal <= 1x budget | met
row burn p0.1 | B | 5.92 ms | limit budget 33.33 ms | ratio 0.18x | goal <= 1x budget | met
row burn p0.5 | B | 11.57 ms | limit budget 33.33 ms | ratio 0.35x | goal <= 1x budget | met
row burn p0.9 | B | 4.40 ms | limit budget 33.33 ms | ratio 0.13x | goal <= 1x budget | met
row push p0.1 | B | 2.31 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row push p0.5 | B | 2.28 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row push p0.9 | B | 2.05 ms | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row flash p0.1 | B | 3.55 ms | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row flash p0.5 | B | 3.17 ms | limit budget 33.33 ms | ratio 0.10x | goal <= 1x budget | met
row flash p0.9 | B | 3.30 ms | limit budget 33.33 ms | ratio 0.10x | goal <= 1x budget | met
row split p0.1 | B | 2.60 ms | limit budget 33.33 ms | ratio 0.08x | goal <= 1x budget | met
row split p0.5 | B | 2.65 ms | limit budget 33.33 ms | ratio 0.08x | goal <= 1x budget | met
row split p0.9 | B | 2.34 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row spin p0.1 | B | 11.38 ms | limit budget 33.33 ms | ratio 0.34x | goal <= 1x budget | met
row spin p0.5 | B | 17.37 ms | limit budget 33.33 ms | ratio 0.52x | goal <= 1x budget | met
row spin p0.9 | B | 14.82 ms | limit budget 33.33 ms | ratio 0.44x | goal <= 1x budget | met
row whip p0.1 | B | 13.87 ms | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row whip p0.5 | B | 14.97 ms | limit budget 33.33 ms | ratio 0.45x | goal <= 1x budget | met
row whip p0.9 | B | 13.73 ms | limit budget 33.33 ms | ratio 0.41x | goal <= 1x budget | met
row zoom_through p0.1 | B | 18.12 ms | limit budget 33.33 ms | ratio 0.54x | goal <= 1x budget | met
row zoom_through p0.5 | B | 17.12 ms | limit budget 33.33 ms | ratio 0.51x | goal <= 1x budget | met
row zoom_through p0.9 | B | 15.91 ms | limit budget 33.33 ms | ratio 0.48x | goal <= 1x budget | met
row cube p0.1 | B | 43.56 ms | limit budget 33.33 ms | ratio 1.31x | goal <= 1x budget | missed: a full-frame pass that reads both pictures for every pixel
row cube p0.5 | B | 24.87 ms | limit budget 33.33 ms | ratio 0.75x | goal <= 1x budget | met
row cube p0.9 | B | 27.23 ms | limit budget 33.33 ms | ratio 0.82x | goal <= 1x budget | met
row doors p0.1 | B | 35.46 ms | limit budget 33.33 ms | ratio 1.06x | goal <= 1x budget | missed: a full-frame pass that reads both pictures for every pixel
row doors p0.5 | B | 26.34 ms | limit budget 33.33 ms | ratio 0.79x | goal <= 1x budget | met
row doors p0.9 | B | 13.39 ms | limit budget 33.33 ms | ratio 0.40x | goal <= 1x budget | met
row flip p0.1 | B | 37.17 ms | limit budget 33.33 ms | ratio 1.12x | goal <= 1x budget | missed: a full-frame pass that reads both pictures for every pixel
row flip p0.5 | B | 1.38 ms | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row flip p0.9 | B | 26.01 ms | limit budget 33.33 ms | ratio 0.78x | goal <= 1x budget | met
row fold p0.1 | B | 26.35 ms | limit budget 33.33 ms | ratio 0.79x | goal <= 1x budget | met
row fold p0.5 | B | 16.76 ms | limit budget 33.33 ms | ratio 0.50x | goal <= 1x budget | met
row fold p0.9 | B | 6.56 ms | limit budget 33.33 ms | ratio 0.20x | goal <= 1x budget | met
row zoom_in_blur fast p0.1 | B | 21.25 ms | limit budget 33.33 ms | ratio 0.64x | goal <= 1x budget | met
row zoom_in_blur fast p0.5 | B | 41.10 ms | limit budget 33.33 ms | ratio 1.23x | goal <= 1x budget | missed: the fast path: 10 jittered bilinear samples a pixel at half or quarter size (most of the time), two soft passes and a smooth full-size enlargement by QPainter
row zoom_in_blur fast p0.9 | B | 42.25 ms | limit budget 33.33 ms | ratio 1.27x | goal <= 1x budget | missed: the fast path: 10 jittered bilinear samples a pixel at half or quarter size (most of the time), two soft passes and a smooth full-size enlargement by QPainter
row zoom_in_blur full p0.1 | B | 437.49 ms | limit budget 33.33 ms | ratio 13.12x | goal none | no goal: the full motion-blur path is export quality, S = 37 samples, not real time by design
row zoom_in_blur full p0.5 | B | 2639.50 ms | limit budget 33.33 ms | ratio 79.18x | goal none | no goal: the full motion-blur path is export quality, S = 160 samples, not real time by design
row zoom_in_blur full p0.9 | B | 145.47 ms | limit budget 33.33 ms | ratio 4.36x | goal none | no goal: the full motion-blur path is export quality, S = 11 samples, not real time by design
row zoom_out_blur fast p0.1 | B | 32.10 ms | limit budget 33.33 ms | ratio 0.96x | goal <= 1x budget | met
row zoom_out_blur fast p0.5 | B | 23.03 ms | limit budget 33.33 ms | ratio 0.69x | goal <= 1x budget | met
row zoom_out_blur fast p0.9 | B | 25.53 ms | limit budget 33.33 ms | ratio 0.77x | goal <= 1x budget | met
row zoom_out_blur full p0.1 | B | 225.53 ms | limit budget 33.33 ms | ratio 6.77x | goal none | no goal: the full motion-blur path is export quality, S = 11 samples, not real time by design
row zoom_out_blur full p0.5 | B | 2465.11 ms | limit budget 33.33 ms | ratio 73.95x | goal none | no goal: the full motion-blur path is export quality, S = 160 samples, not real time by design
row zoom_out_blur full p0.9 | B | 435.95 ms | limit budget 33.33 ms | ratio 13.08x | goal none | no goal: the full motion-blur path is export quality, S = 37 samples, not real time by design
row spin_blur fast p0.1 | B | 18.22 ms | limit budget 33.33 ms | ratio 0.55x | goal <= 1x budget | met
row spin_blur fast p0.5 | B | 39.40 ms | limit budget 33.33 ms | ratio 1.18x | goal <= 1x budget | missed: the fast path: 10 jittered bilinear samples a pixel at half or quarter size (most of the time), two soft passes and a smooth full-size enlargement by QPainter
row spin_blur fast p0.9 | B | 21.05 ms | limit budget 33.33 ms | ratio 0.63x | goal <= 1x budget | met
row spin_blur full p0.1 | B | 750.51 ms | limit budget 33.33 ms | ratio 22.52x | goal none | no goal: the full motion-blur path is export quality, S = 61 samples, not real time by design
row spin_blur full p0.5 | B | 2367.79 ms | limit budget 33.33 ms | ratio 71.03x | goal none | no goal: the full motion-blur path is export quality, S = 160 samples, not real time by design
row spin_blur full p0.9 | B | 776.14 ms | limit budget 33.33 ms | ratio 23.28x | goal none | no goal: the full motion-blur path is export quality, S = 61 samples, not real time by design
row swipe_blur fast p0.1 | B | 19.42 ms | limit budget 33.33 ms | ratio 0.58x | goal <= 1x budget | met
row swipe_blur fast p0.5 | B | 30.98 ms | limit budget 33.33 ms | ratio 0.93x | goal <= 1x budget | met
row swipe_blur fast p0.9 | B | 24.74 ms | limit budget 33.33 ms | ratio 0.74x | goal <= 1x budget | met
row swipe_blur full p0.1 | B | 471.04 ms | limit budget 33.33 ms | ratio 14.13x | goal none | no goal: the full motion-blur path is export quality, S = 34 samples, not real time by design
row swipe_blur full p0.5 | B | 2576.16 ms | limit budget 33.33 ms | ratio 77.28x | goal none | no goal: the full motion-blur path is export quality, S = 160 samples, not real time by design
row swipe_blur full p0.9 | B | 413.34 ms | limit budget 33.33 ms | ratio 12.40x | goal none | no goal: the full motion-blur path is export quality, S = 34 samples, not real time by design
row bounce_zoom fast p0.1 | B | 40.28 ms | limit budget 33.33 ms | ratio 1.21x | goal <= 1x budget | missed: the fast path: 10 jittered bilinear samples a pixel at half or quarter size (most of the time), two soft passes and a smooth full-size enlargement by QPainter
row bounce_zoom fast p0.5 | B | 19.28 ms | limit budget 33.33 ms | ratio 0.58x | goal <= 1x budget | met
row bounce_zoom fast p0.9 | B | 24.20 ms | limit budget 33.33 ms | ratio 0.73x | goal <= 1x budget | met
row bounce_zoom full p0.1 | B | 218.81 ms | limit budget 33.33 ms | ratio 6.56x | goal none | no goal: the full motion-blur path is export quality, S = 15 samples, not real time by design
row bounce_zoom full p0.5 | B | 1840.76 ms | limit budget 33.33 ms | ratio 55.22x | goal none | no goal: the full motion-blur path is export quality, S = 160 samples, not real time by design
row bounce_zoom full p0.9 | B | 527.28 ms | limit budget 33.33 ms | ratio 15.82x | goal none | no goal: the full motion-blur path is export quality, S = 42 samples, not real time by design
row star p0.1 | B | 2.26 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row star p0.5 | B | 7.62 ms | limit budget 33.33 ms | ratio 0.23x | goal <= 1x budget | met
row star p0.9 | B | 8.65 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row diamond p0.1 | B | 1.98 ms | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row diamond p0.5 | B | 5.25 ms | limit budget 33.33 ms | ratio 0.16x | goal <= 1x budget | met
row diamond p0.9 | B | 7.26 ms | limit budget 33.33 ms | ratio 0.22x | goal <= 1x budget | met
row heart p0.1 | B | 1.99 ms | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row heart p0.5 | B | 4.82 ms | limit budget 33.33 ms | ratio 0.14x | goal <= 1x budget | met
row heart p0.9 | B | 3.69 ms | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row bubbles p0.1 | B | 2.18 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row bubbles p0.5 | B | 12.03 ms | limit budget 33.33 ms | ratio 0.36x | goal <= 1x budget | met
row bubbles p0.9 | B | 29.67 ms | limit budget 33.33 ms | ratio 0.89x | goal <= 1x budget | met
row checker p0.1 | B | 3.80 ms | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row checker p0.5 | B | 4.18 ms | limit budget 33.33 ms | ratio 0.13x | goal <= 1x budget | met
row checker p0.9 | B | 5.75 ms | limit budget 33.33 ms | ratio 0.17x | goal <= 1x budget | met
row blinds p0.1 | B | 1.89 ms | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row blinds p0.5 | B | 2.66 ms | limit budget 33.33 ms | ratio 0.08x | goal <= 1x budget | met
row blinds p0.9 | B | 3.57 ms | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row ripple p0.1 | B | 8.83 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row ripple p0.5 | B | 19.43 ms | limit budget 33.33 ms | ratio 0.58x | goal <= 1x budget | met
row ripple p0.9 | B | 9.85 ms | limit budget 33.33 ms | ratio 0.30x | goal <= 1x budget | met
row swirl p0.1 | B | 13.63 ms | limit budget 33.33 ms | ratio 0.41x | goal <= 1x budget | met
row swirl p0.5 | B | 20.28 ms | limit budget 33.33 ms | ratio 0.61x | goal <= 1x budget | met
row swirl p0.9 | B | 13.01 ms | limit budget 33.33 ms | ratio 0.39x | goal <= 1x budget | met
row rgb_split p0.1 | B | 4.17 ms | limit budget 33.33 ms | ratio 0.13x | goal <= 1x budget | met
row rgb_split p0.5 | B | 7.67 ms | limit budget 33.33 ms | ratio 0.23x | goal <= 1x budget | met
row rgb_split p0.9 | B | 4.42 ms | limit budget 33.33 ms | ratio 0.13x | goal <= 1x budget | met
row stretch p0.1 | B | 8.60 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row stretch p0.5 | B | 7.86 ms | limit budget 33.33 ms | ratio 0.24x | goal <= 1x budget | met
row stretch p0.9 | B | 9.56 ms | limit budget 33.33 ms | ratio 0.29x | goal <= 1x budget | met
row shake p0.1 | B | 10.11 ms | limit budget 33.33 ms | ratio 0.30x | goal <= 1x budget | met
row shake p0.5 | B | 10.60 ms | limit budget 33.33 ms | ratio 0.32x | goal <= 1x budget | met
row shake p0.9 | B | 8.68 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row tv p0.1 | B | 7.21 ms | limit budget 33.33 ms | ratio 0.22x | goal <= 1x budget | met
row tv p0.5 | B | 1.50 ms | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row tv p0.9 | B | 7.09 ms | limit budget 33.33 ms | ratio 0.21x | goal <= 1x budget | met
row light_leak p0.1 | B | 36.73 ms | limit budget 33.33 ms | ratio 1.10x | goal <= 1x budget | missed: three full-frame radial gradients in Screen mode by the raster engine
row light_leak p0.5 | B | 35.74 ms | limit budget 33.33 ms | ratio 1.07x | goal <= 1x budget | missed: three full-frame radial gradients in Screen mode by the raster engine
row light_leak p0.9 | B | 36.10 ms | limit budget 33.33 ms | ratio 1.08x | goal <= 1x budget | missed: three full-frame radial gradients in Screen mode by the raster engine
row luma p0.1 | B | 4.10 ms | limit budget 33.33 ms | ratio 0.12x | goal <= 1x budget | met
row luma p0.5 | B | 7.14 ms | limit budget 33.33 ms | ratio 0.21x | goal <= 1x budget | met
row luma p0.9 | B | 3.64 ms | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row ink p0.1 | B | 26.05 ms | limit budget 33.33 ms | ratio 0.78x | goal <= 1x budget | met
row ink p0.5 | B | 34.79 ms | limit budget 33.33 ms | ratio 1.04x | goal <= 1x budget | missed: the half-size mask tests each pixel against up to 14 blots, then enlarges
row ink p0.9 | B | 45.37 ms | limit budget 33.33 ms | ratio 1.36x | goal <= 1x budget | missed: the half-size mask tests each pixel against up to 14 blots, then enlarges
row tiles p0.1 | B | 1.99 ms | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row tiles p0.5 | B | 1.60 ms | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row tiles p0.9 | B | 1.48 ms | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row slices p0.1 | B | 1.81 ms | peer xfade=hlslice 7.68 ms | ratio 0.24x | goal <= 1x peer | met
row slices p0.5 | B | 1.94 ms | peer xfade=hlslice 7.68 ms | ratio 0.25x | goal <= 1x peer | met
row slices p0.9 | B | 1.45 ms | peer xfade=hlslice 7.68 ms | ratio 0.19x | goal <= 1x peer | met
row polka_dots p0.1 | B | 8.22 ms | limit budget 33.33 ms | ratio 0.25x | goal <= 1x budget | met
row polka_dots p0.5 | B | 7.83 ms | limit budget 33.33 ms | ratio 0.23x | goal <= 1x budget | met
row polka_dots p0.9 | B | 6.85 ms | limit budget 33.33 ms | ratio 0.21x | goal <= 1x budget | met
row diagonal_wipe p0.1 | B | 0.66 ms | peer xfade=diagtl 6.88 ms | ratio 0.10x | goal <= 1x peer | met
row diagonal_wipe p0.5 | B | 3.66 ms | peer xfade=diagtl 6.88 ms | ratio 0.53x | goal <= 1x peer | met
row diagonal_wipe p0.9 | B | 0.99 ms | peer xfade=diagtl 6.88 ms | ratio 0.14x | goal <= 1x peer | met
row light_sweep p0.1 | B | 1.04 ms | limit budget 33.33 ms | ratio 0.03x | goal <= 1x budget | met
row light_sweep p0.5 | B | 9.52 ms | limit budget 33.33 ms | ratio 0.29x | goal <= 1x budget | met
row light_sweep p0.9 | B | 1.19 ms | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row noise_dissolve p0.1 | B | 3.30 ms | peer xfade=dissolve 12.21 ms | ratio 0.27x | goal <= 1x peer | met
row noise_dissolve p0.5 | B | 4.63 ms | peer xfade=dissolve 12.21 ms | ratio 0.38x | goal <= 1x peer | met
row noise_dissolve p0.9 | B | 3.58 ms | peer xfade=dissolve 12.21 ms | ratio 0.29x | goal <= 1x peer | met
row squeeze p0.1 | B | 4.46 ms | peer xfade=squeezeh 1.45 ms | ratio 3.08x | goal <= 1x peer | missed: the painter's smooth stretch of one picture across a cleared frame, in row bands; its bilinear sampling, kept byte for byte, has no cheaper form here
row squeeze p0.5 | B | 0.88 ms | peer xfade=squeezeh 1.45 ms | ratio 0.61x | goal <= 1x peer | met
row squeeze p0.9 | B | 4.28 ms | peer xfade=squeezeh 1.45 ms | ratio 2.96x | goal <= 1x peer | missed: the painter's smooth stretch of one picture across a cleared frame, in row bands; its bilinear sampling, kept byte for byte, has no cheaper form here
row shutter p0.1 | B | 6.34 ms | limit budget 33.33 ms | ratio 0.19x | goal <= 1x budget | met
row shutter p0.5 | B | 1.30 ms | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row shutter p0.9 | B | 6.67 ms | limit budget 33.33 ms | ratio 0.20x | goal <= 1x budget | met
row flash_stack p0.1 | B | 33.59 ms | limit budget 33.33 ms | ratio 1.01x | goal <= 1x budget | missed: a full-frame bilinear draw of the zoomed picture (the negative adds a kernel)
row flash_stack p0.5 | B | 35.92 ms | limit budget 33.33 ms | ratio 1.08x | goal <= 1x budget | missed: a full-frame bilinear draw of the zoomed picture (the negative adds a kernel)
row flash_stack p0.9 | B | 28.47 ms | limit budget 33.33 ms | ratio 0.85x | goal <= 1x budget | met
row feed_scroll p0.1 | B | 28.74 ms | limit budget 33.33 ms | ratio 0.86x | goal <= 1x budget | met
row feed_scroll p0.5 | B | 30.49 ms | limit budget 33.33 ms | ratio 0.91x | goal <= 1x budget | met
row feed_scroll p0.9 | B | 35.19 ms | limit budget 33.33 ms | ratio 1.06x | goal <= 1x budget | missed: the blurred cover plus two clipped, scaled card draws by the raster engine
row echo_slide p0.1 | B | 14.37 ms | limit budget 33.33 ms | ratio 0.43x | goal <= 1x budget | met
row echo_slide p0.5 | B | 19.65 ms | limit budget 33.33 ms | ratio 0.59x | goal <= 1x budget | met
row echo_slide p0.9 | B | 8.68 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row comic_slam p0.1 | B | 21.27 ms | limit budget 33.33 ms | ratio 0.64x | goal <= 1x budget | met
row comic_slam p0.5 | B | 45.82 ms | limit budget 33.33 ms | ratio 1.37x | goal <= 1x budget | missed: the full-frame halftone print (a square root and a hypot a pixel), a mix and the panel
row comic_slam p0.9 | B | 45.57 ms | limit budget 33.33 ms | ratio 1.37x | goal <= 1x budget | missed: the full-frame halftone print (a square root and a hypot a pixel), a mix and the panel
row puzzle_fall p0.1 | B | 105.15 ms | limit budget 33.33 ms | ratio 3.15x | goal <= 1x budget | missed: clipped path draws by the raster engine, above all the two antialiased seam strokes along every piece still in place, then each loose piece with shadow and outline
row puzzle_fall p0.5 | B | 72.85 ms | limit budget 33.33 ms | ratio 2.19x | goal <= 1x budget | missed: clipped path draws by the raster engine, above all the two antialiased seam strokes along every piece still in place, then each loose piece with shadow and outline
row puzzle_fall p0.9 | B | 4.98 ms | limit budget 33.33 ms | ratio 0.15x | goal <= 1x budget | met
row poof p0.1 | B | 11.87 ms | limit budget 33.33 ms | ratio 0.36x | goal <= 1x budget | met
row poof p0.5 | B | 50.91 ms | limit budget 33.33 ms | ratio 1.53x | goal <= 1x budget | missed: a full-frame pass that reads both pictures for every pixel
row poof p0.9 | B | 2.31 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row lightning p0.1 | B | 2.44 ms | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row lightning p0.5 | B | 21.06 ms | limit budget 33.33 ms | ratio 0.63x | goal <= 1x budget | met
row lightning p0.9 | B | 2.04 ms | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row domino p0.1 | B | 53.57 ms | limit budget 33.33 ms | ratio 1.61x | goal <= 1x budget | missed: up to ten strips through the projective bilinear sampler
row domino p0.5 | B | 26.48 ms | limit budget 33.33 ms | ratio 0.79x | goal <= 1x budget | met
row domino p0.9 | B | 3.41 ms | limit budget 33.33 ms | ratio 0.10x | goal <= 1x budget | met
row lens_bulge p0.1 | B | 17.17 ms | limit budget 33.33 ms | ratio 0.52x | goal <= 1x budget | met
row lens_bulge p0.5 | B | 20.35 ms | limit budget 33.33 ms | ratio 0.61x | goal <= 1x budget | met
row lens_bulge p0.9 | B | 15.31 ms | limit budget 33.33 ms | ratio 0.46x | goal <= 1x budget | met
row twist p0.1 | B | 6.31 ms | limit budget 33.33 ms | ratio 0.19x | goal <= 1x budget | met
row twist p0.5 | B | 5.67 ms | limit budget 33.33 ms | ratio 0.17x | goal <= 1x budget | met
row twist p0.9 | B | 7.44 ms | limit budget 33.33 ms | ratio 0.22x | goal <= 1x budget | met
row flag_wave p0.1 | B | 19.83 ms | limit budget 33.33 ms | ratio 0.59x | goal <= 1x budget | met
row flag_wave p0.5 | B | 18.74 ms | limit budget 33.33 ms | ratio 0.56x | goal <= 1x budget | met
row flag_wave p0.9 | B | 1.80 ms | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row portal p0.1 | B | 22.75 ms | limit budget 33.33 ms | ratio 0.68x | goal <= 1x budget | met
row portal p0.5 | B | 37.10 ms | limit budget 33.33 ms | ratio 1.11x | goal <= 1x budget | missed: a bilinear sample a pixel, a shade table and two exponentials in the ring, 56 sparks
row portal p0.9 | B | 27.03 ms | limit budget 33.33 ms | ratio 0.81x | goal <= 1x budget | met
row planet_wrap p0.1 | B | 30.36 ms | limit budget 33.33 ms | ratio 0.91x | goal <= 1x budget | met
row planet_wrap p0.5 | B | 54.64 ms | limit budget 33.33 ms | ratio 1.64x | goal <= 1x budget | missed: atan2, a square root, a mirror fold and two bilinear samples in the crossfade
row planet_wrap p0.9 | B | 30.66 ms | limit budget 33.33 ms | ratio 0.92x | goal <= 1x budget | met
row kaleido_spin p0.1 | B | 32.63 ms | limit budget 33.33 ms | ratio 0.98x | goal <= 1x budget | met
row kaleido_spin p0.5 | B | 60.36 ms | limit budget 33.33 ms | ratio 1.81x | goal <= 1x budget | missed: two mirror folds and two bilinear samples a pixel (angle and radius from the cached polar map)
row kaleido_spin p0.9 | B | 42.44 ms | limit budget 33.33 ms | ratio 1.27x | goal <= 1x budget | missed: two mirror folds and two bilinear samples a pixel (angle and radius from the cached polar map)
row glass_blob p0.1 | B | 27.32 ms | limit budget 33.33 ms | ratio 0.82x | goal <= 1x budget | met
row glass_blob p0.5 | B | 53.74 ms | limit budget 33.33 ms | ratio 1.61x | goal <= 1x budget | missed: four field terms a pixel and three bilinear samples inside the glass
row glass_blob p0.9 | B | 56.05 ms | limit budget 33.33 ms | ratio 1.68x | goal <= 1x budget | missed: four field terms a pixel and three bilinear samples inside the glass
row hex_reveal p0.1 | B | 17.97 ms | limit budget 33.33 ms | ratio 0.54x | goal <= 1x budget | met
row hex_reveal p0.5 | B | 27.39 ms | limit budget 33.33 ms | ratio 0.82x | goal <= 1x budget | met
row hex_reveal p0.9 | B | 17.87 ms | limit budget 33.33 ms | ratio 0.54x | goal <= 1x budget | met
row ray_burst p0.1 | B | 29.09 ms | limit budget 33.33 ms | ratio 0.87x | goal <= 1x budget | met
row ray_burst p0.5 | B | 37.21 ms | limit budget 33.33 ms | ratio 1.12x | goal <= 1x budget | missed: a ray look-up, two exponentials and a mix a pixel (angle and radius from the cached polar map)
row ray_burst p0.9 | B | 28.45 ms | limit budget 33.33 ms | ratio 0.85x | goal <= 1x budget | met
row flare_hit p0.1 | B | 21.66 ms | limit budget 33.33 ms | ratio 0.65x | goal <= 1x budget | met
row flare_hit p0.5 | B | 21.91 ms | limit budget 33.33 ms | ratio 0.66x | goal <= 1x budget | met
row flare_hit p0.9 | B | 18.76 ms | limit budget 33.33 ms | ratio 0.56x | goal <= 1x budget | met
row fog_wipe p0.1 | B | 8.35 ms | limit budget 33.33 ms | ratio 0.25x | goal <= 1x budget | met
row fog_wipe p0.5 | B | 20.31 ms | limit budget 33.33 ms | ratio 0.61x | goal <= 1x budget | met
row fog_wipe p0.9 | B | 8.61 ms | limit budget 33.33 ms | ratio 0.26x | goal <= 1x budget | met
row neon_trace p0.1 | B | 42.04 ms | limit budget 33.33 ms | ratio 1.26x | goal <= 1x budget | missed: two edge maps with a blur between p 0.45 and 0.52, one otherwise
row neon_trace p0.5 | B | 68.36 ms | limit budget 33.33 ms | ratio 2.05x | goal <= 1x budget | missed: two edge maps with a blur between p 0.45 and 0.52, one otherwise
row neon_trace p0.9 | B | 33.97 ms | limit budget 33.33 ms | ratio 1.02x | goal <= 1x budget | missed: two edge maps with a blur between p 0.45 and 0.52, one otherwise
row glyph_decode p0.1 | B | 3.83 ms | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row glyph_decode p0.5 | B | 7.38 ms | limit budget 33.33 ms | ratio 0.22x | goal <= 1x budget | met
row glyph_decode p0.9 | B | 4.13 ms | limit budget 33.33 ms | ratio 0.12x | goal <= 1x budget | met
# rows: 175 met, 35 missed, 15 without a goal

## bench_titles, condition B
# load average 12.98 11.55 11.80 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_titles
# source check: testsrc2 1920x1080, 8 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
row 40 letters glow | B | 47.72 ms | peer drawtext 5.44 ms | ratio 8.77x | limit budget 33.33 ms | ratio 1.43x | goal <= 1x budget | missed: forty letters, each with its own glow blur, drawn on the calling thread
row 40 letters orbit | B | 15.48 ms | peer drawtext 5.44 ms | ratio 2.84x | limit budget 33.33 ms | ratio 0.46x | goal <= 1x budget | met
row depth 400 | B | 54.43 ms | peer drawtext 5.44 ms | ratio 10.00x | limit budget 33.33 ms | ratio 1.63x | goal <= 1x budget | missed: 400 extrusion layers of the outline drawn one by one
row title | B | 5.18 ms | peer drawtext 5.44 ms | ratio 0.95x | limit budget 33.33 ms | ratio 0.16x | goal <= 1x budget | met
row outline_headline | B | 6.77 ms | peer drawtext 5.44 ms | ratio 1.24x | limit budget 33.33 ms | ratio 0.20x | goal <= 1x budget | met
row big_bold | B | 12.71 ms | peer drawtext 5.44 ms | ratio 2.34x | limit budget 33.33 ms | ratio 0.38x | goal <= 1x budget | met
row minimal | B | 1.23 ms | peer drawtext 5.44 ms | ratio 0.23x | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row neon | B | 16.85 ms | peer drawtext 5.44 ms | ratio 3.10x | limit budget 33.33 ms | ratio 0.51x | goal <= 1x budget | met
row gold | B | 7.83 ms | peer drawtext 5.44 ms | ratio 1.44x | limit budget 33.33 ms | ratio 0.23x | goal <= 1x budget | met
row retro | B | 17.12 ms | peer drawtext 5.44 ms | ratio 3.15x | limit budget 33.33 ms | ratio 0.51x | goal <= 1x budget | met
row handwritten | B | 11.02 ms | peer drawtext 5.44 ms | ratio 2.03x | limit budget 33.33 ms | ratio 0.33x | goal <= 1x budget | met
row end_card | B | 14.04 ms | peer drawtext 5.44 ms | ratio 2.58x | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row lower_third | B | 3.24 ms | peer drawtext 5.44 ms | ratio 0.59x | limit budget 33.33 ms | ratio 0.10x | goal <= 1x budget | met
row lower_modern | B | 2.06 ms | peer drawtext 5.44 ms | ratio 0.38x | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row lower_minimal | B | 7.30 ms | peer drawtext 5.44 ms | ratio 1.34x | limit budget 33.33 ms | ratio 0.22x | goal <= 1x budget | met
row lower_news | B | 2.37 ms | peer drawtext 5.44 ms | ratio 0.44x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row lower_tag | B | 1.55 ms | peer drawtext 5.44 ms | ratio 0.28x | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row caption | B | 5.54 ms | peer drawtext 5.44 ms | ratio 1.02x | limit budget 33.33 ms | ratio 0.17x | goal <= 1x budget | met
row typewriter | B | 1.22 ms | peer drawtext 5.44 ms | ratio 0.22x | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row caption_pop | B | 9.65 ms | peer drawtext 5.44 ms | ratio 1.77x | limit budget 33.33 ms | ratio 0.29x | goal <= 1x budget | met
row caption_box | B | 2.23 ms | peer drawtext 5.44 ms | ratio 0.41x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row social_subscribe | B | 1.44 ms | peer drawtext 5.44 ms | ratio 0.26x | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row social_follow | B | 1.74 ms | peer drawtext 5.44 ms | ratio 0.32x | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row social_like | B | 7.15 ms | peer drawtext 5.44 ms | ratio 1.31x | limit budget 33.33 ms | ratio 0.21x | goal <= 1x budget | met
row social_hashtag | B | 15.51 ms | peer drawtext 5.44 ms | ratio 2.85x | limit budget 33.33 ms | ratio 0.47x | goal <= 1x budget | met
row social_comment | B | 2.66 ms | peer drawtext 5.44 ms | ratio 0.49x | limit budget 33.33 ms | ratio 0.08x | goal <= 1x budget | met
row cine_title | B | 1.85 ms | peer drawtext 5.44 ms | ratio 0.34x | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row cine_chapter | B | 3.85 ms | peer drawtext 5.44 ms | ratio 0.71x | limit budget 33.33 ms | ratio 0.12x | goal <= 1x budget | met
row cine_location | B | 2.17 ms | peer drawtext 5.44 ms | ratio 0.40x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row cine_quote | B | 4.90 ms | peer drawtext 5.44 ms | ratio 0.90x | limit budget 33.33 ms | ratio 0.15x | goal <= 1x budget | met
row cine_credit | B | 2.56 ms | peer drawtext 5.44 ms | ratio 0.47x | limit budget 33.33 ms | ratio 0.08x | goal <= 1x budget | met
row game_victory | B | 22.01 ms | peer drawtext 5.44 ms | ratio 4.04x | limit budget 33.33 ms | ratio 0.66x | goal <= 1x budget | met
row game_levelup | B | 8.14 ms | peer drawtext 5.44 ms | ratio 1.49x | limit budget 33.33 ms | ratio 0.24x | goal <= 1x budget | met
row game_over | B | 9.43 ms | peer drawtext 5.44 ms | ratio 1.73x | limit budget 33.33 ms | ratio 0.28x | goal <= 1x budget | met
row game_streak | B | 16.42 ms | peer drawtext 5.44 ms | ratio 3.02x | limit budget 33.33 ms | ratio 0.49x | goal <= 1x budget | met
row letters_rise | B | 9.95 ms | peer drawtext 5.44 ms | ratio 1.83x | limit budget 33.33 ms | ratio 0.30x | goal <= 1x budget | met
row letters_drop | B | 6.11 ms | peer drawtext 5.44 ms | ratio 1.12x | limit budget 33.33 ms | ratio 0.18x | goal <= 1x budget | met
row letters_pop | B | 12.73 ms | peer drawtext 5.44 ms | ratio 2.34x | limit budget 33.33 ms | ratio 0.38x | goal <= 1x budget | met
row letters_type | B | 2.92 ms | peer drawtext 5.44 ms | ratio 0.54x | limit budget 33.33 ms | ratio 0.09x | goal <= 1x budget | met
row letters_neon | B | 33.12 ms | peer drawtext 5.44 ms | ratio 6.09x | limit budget 33.33 ms | ratio 0.99x | goal <= 1x budget | met
row letters_wave | B | 13.79 ms | peer drawtext 5.44 ms | ratio 2.53x | limit budget 33.33 ms | ratio 0.41x | goal <= 1x budget | met
row letters_rainbow | B | 7.28 ms | peer drawtext 5.44 ms | ratio 1.34x | limit budget 33.33 ms | ratio 0.22x | goal <= 1x budget | met
row letters_shake | B | 11.16 ms | peer drawtext 5.44 ms | ratio 2.05x | limit budget 33.33 ms | ratio 0.33x | goal <= 1x budget | met
row letters_scatter | B | 13.89 ms | peer drawtext 5.44 ms | ratio 2.55x | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row letters_spin | B | 10.23 ms | peer drawtext 5.44 ms | ratio 1.88x | limit budget 33.33 ms | ratio 0.31x | goal <= 1x budget | met
row elegant_wedding | B | 9.78 ms | peer drawtext 5.44 ms | ratio 1.80x | limit budget 33.33 ms | ratio 0.29x | goal <= 1x budget | met
row elegant_serif | B | 2.38 ms | peer drawtext 5.44 ms | ratio 0.44x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row elegant_luxury | B | 2.33 ms | peer drawtext 5.44 ms | ratio 0.43x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row elegant_thin | B | 1.98 ms | peer drawtext 5.44 ms | ratio 0.36x | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row elegant_invite | B | 2.04 ms | peer drawtext 5.44 ms | ratio 0.37x | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row retro_synthwave | B | 14.64 ms | peer drawtext 5.44 ms | ratio 2.69x | limit budget 33.33 ms | ratio 0.44x | goal <= 1x budget | met
row retro_y2k | B | 17.94 ms | peer drawtext 5.44 ms | ratio 3.30x | limit budget 33.33 ms | ratio 0.54x | goal <= 1x budget | met
row retro_arcade | B | 4.47 ms | peer drawtext 5.44 ms | ratio 0.82x | limit budget 33.33 ms | ratio 0.13x | goal <= 1x budget | met
row retro_70s | B | 18.87 ms | peer drawtext 5.44 ms | ratio 3.47x | limit budget 33.33 ms | ratio 0.57x | goal <= 1x budget | met
row retro_vhs | B | 3.64 ms | peer drawtext 5.44 ms | ratio 0.67x | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row sport_score | B | 1.92 ms | peer drawtext 5.44 ms | ratio 0.35x | limit budget 33.33 ms | ratio 0.06x | goal <= 1x budget | met
row sport_goal | B | 13.26 ms | peer drawtext 5.44 ms | ratio 2.44x | limit budget 33.33 ms | ratio 0.40x | goal <= 1x budget | met
row sport_player | B | 1.07 ms | peer drawtext 5.44 ms | ratio 0.20x | limit budget 33.33 ms | ratio 0.03x | goal <= 1x budget | met
row sport_final | B | 5.01 ms | peer drawtext 5.44 ms | ratio 0.92x | limit budget 33.33 ms | ratio 0.15x | goal <= 1x budget | met
row tech_terminal | B | 7.67 ms | peer drawtext 5.44 ms | ratio 1.41x | limit budget 33.33 ms | ratio 0.23x | goal <= 1x budget | met
row tech_hud | B | 10.95 ms | peer drawtext 5.44 ms | ratio 2.01x | limit budget 33.33 ms | ratio 0.33x | goal <= 1x budget | met
row tech_glitch | B | 19.52 ms | peer drawtext 5.44 ms | ratio 3.59x | limit budget 33.33 ms | ratio 0.59x | goal <= 1x budget | met
row tech_future | B | 11.08 ms | peer drawtext 5.44 ms | ratio 2.04x | limit budget 33.33 ms | ratio 0.33x | goal <= 1x budget | met
row fun_party | B | 15.17 ms | peer drawtext 5.44 ms | ratio 2.79x | limit budget 33.33 ms | ratio 0.46x | goal <= 1x budget | met
row fun_comic | B | 69.35 ms | peer drawtext 5.44 ms | ratio 12.74x | limit budget 33.33 ms | ratio 2.08x | goal <= 1x budget | missed: glyph outlines, their border, shadow and glow drawn and blurred by QPainter on the calling thread
row fun_rainbow | B | 14.16 ms | peer drawtext 5.44 ms | ratio 2.60x | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row fun_chalk | B | 10.73 ms | peer drawtext 5.44 ms | ratio 1.97x | limit budget 33.33 ms | ratio 0.32x | goal <= 1x budget | met
row lower_glass | B | 2.37 ms | peer drawtext 5.44 ms | ratio 0.44x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row lower_accent | B | 1.77 ms | peer drawtext 5.44 ms | ratio 0.33x | limit budget 33.33 ms | ratio 0.05x | goal <= 1x budget | met
row lower_podcast | B | 3.68 ms | peer drawtext 5.44 ms | ratio 0.68x | limit budget 33.33 ms | ratio 0.11x | goal <= 1x budget | met
row social_link | B | 1.49 ms | peer drawtext 5.44 ms | ratio 0.27x | limit budget 33.33 ms | ratio 0.04x | goal <= 1x budget | met
row social_wait | B | 5.53 ms | peer drawtext 5.44 ms | ratio 1.02x | limit budget 33.33 ms | ratio 0.17x | goal <= 1x budget | met
row social_pov | B | 18.84 ms | peer drawtext 5.44 ms | ratio 3.46x | limit budget 33.33 ms | ratio 0.57x | goal <= 1x budget | met
row game_clutch | B | 11.74 ms | peer drawtext 5.44 ms | ratio 2.16x | limit budget 33.33 ms | ratio 0.35x | goal <= 1x budget | met
row game_loot | B | 30.57 ms | peer drawtext 5.44 ms | ratio 5.62x | limit budget 33.33 ms | ratio 0.92x | goal <= 1x budget | met
row game_respawn | B | 6.78 ms | peer drawtext 5.44 ms | ratio 1.25x | limit budget 33.33 ms | ratio 0.20x | goal <= 1x budget | met
row letters_zoom | B | 12.44 ms | peer drawtext 5.44 ms | ratio 2.29x | limit budget 33.33 ms | ratio 0.37x | goal <= 1x budget | met
row letters_pulse | B | 9.88 ms | peer drawtext 5.44 ms | ratio 1.81x | limit budget 33.33 ms | ratio 0.30x | goal <= 1x budget | met
row letters_slide | B | 14.12 ms | peer drawtext 5.44 ms | ratio 2.59x | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row title_impact_slam | B | 31.11 ms | peer drawtext 5.44 ms | ratio 5.72x | limit budget 33.33 ms | ratio 0.93x | goal <= 1x budget | met
row title_gold_block | B | 27.47 ms | peer drawtext 5.44 ms | ratio 5.05x | limit budget 33.33 ms | ratio 0.82x | goal <= 1x budget | met
row title_countdown | B | 9.36 ms | peer drawtext 5.44 ms | ratio 1.72x | limit budget 33.33 ms | ratio 0.28x | goal <= 1x budget | met
row caption_jelly | B | 5.10 ms | peer drawtext 5.44 ms | ratio 0.94x | limit budget 33.33 ms | ratio 0.15x | goal <= 1x budget | met
row caption_glow | B | 13.20 ms | peer drawtext 5.44 ms | ratio 2.43x | limit budget 33.33 ms | ratio 0.40x | goal <= 1x budget | met
row social_hook_stack | B | 17.82 ms | peer drawtext 5.44 ms | ratio 3.27x | limit budget 33.33 ms | ratio 0.53x | goal <= 1x budget | met
row social_sale | B | 21.34 ms | peer drawtext 5.44 ms | ratio 3.92x | limit budget 33.33 ms | ratio 0.64x | goal <= 1x budget | met
row cine_stretch_reveal | B | 14.95 ms | peer drawtext 5.44 ms | ratio 2.75x | limit budget 33.33 ms | ratio 0.45x | goal <= 1x budget | met
row cine_coordinates | B | 6.81 ms | peer drawtext 5.44 ms | ratio 1.25x | limit budget 33.33 ms | ratio 0.20x | goal <= 1x budget | met
row game_caster | B | 2.48 ms | peer drawtext 5.44 ms | ratio 0.45x | limit budget 33.33 ms | ratio 0.07x | goal <= 1x budget | met
row game_versus | B | 17.61 ms | peer drawtext 5.44 ms | ratio 3.24x | limit budget 33.33 ms | ratio 0.53x | goal <= 1x budget | met
row game_stat_slam | B | 15.70 ms | peer drawtext 5.44 ms | ratio 2.88x | limit budget 33.33 ms | ratio 0.47x | goal <= 1x budget | met
row game_boss | B | 15.63 ms | peer drawtext 5.44 ms | ratio 2.87x | limit budget 33.33 ms | ratio 0.47x | goal <= 1x budget | met
row game_achievement | B | 5.67 ms | peer drawtext 5.44 ms | ratio 1.04x | limit budget 33.33 ms | ratio 0.17x | goal <= 1x budget | met
row retro_chrome | B | 20.51 ms | peer drawtext 5.44 ms | ratio 3.77x | limit budget 33.33 ms | ratio 0.62x | goal <= 1x budget | met
row retro_camcorder | B | 18.16 ms | peer drawtext 5.44 ms | ratio 3.34x | limit budget 33.33 ms | ratio 0.54x | goal <= 1x budget | met
row retro_sunset | B | 13.69 ms | peer drawtext 5.44 ms | ratio 2.51x | limit budget 33.33 ms | ratio 0.41x | goal <= 1x budget | met
row sport_match_day | B | 14.73 ms | peer drawtext 5.44 ms | ratio 2.71x | limit budget 33.33 ms | ratio 0.44x | goal <= 1x budget | met
row sport_record | B | 11.53 ms | peer drawtext 5.44 ms | ratio 2.12x | limit budget 33.33 ms | ratio 0.35x | goal <= 1x budget | met
row tech_hologram | B | 28.72 ms | peer drawtext 5.44 ms | ratio 5.28x | limit budget 33.33 ms | ratio 0.86x | goal <= 1x budget | met
row tech_no_signal | B | 11.31 ms | peer drawtext 5.44 ms | ratio 2.08x | limit budget 33.33 ms | ratio 0.34x | goal <= 1x budget | met
row fun_yummy | B | 13.26 ms | peer drawtext 5.44 ms | ratio 2.44x | limit budget 33.33 ms | ratio 0.40x | goal <= 1x budget | met
row fun_moon | B | 14.02 ms | peer drawtext 5.44 ms | ratio 2.58x | limit budget 33.33 ms | ratio 0.42x | goal <= 1x budget | met
row elegant_engraved | B | 5.97 ms | peer drawtext 5.44 ms | ratio 1.10x | limit budget 33.33 ms | ratio 0.18x | goal <= 1x budget | met
row letters_neon_flicker | B | 36.44 ms | peer drawtext 5.44 ms | ratio 6.70x | limit budget 33.33 ms | ratio 1.09x | goal <= 1x budget | missed: glyph outlines, their border, shadow and glow drawn and blurred by QPainter on the calling thread
row letters_orbit | B | 12.12 ms | peer drawtext 5.44 ms | ratio 2.23x | limit budget 33.33 ms | ratio 0.36x | goal <= 1x budget | met
row letters_split | B | 7.16 ms | peer drawtext 5.44 ms | ratio 1.32x | limit budget 33.33 ms | ratio 0.21x | goal <= 1x budget | met
# worst-case style at scale 2: 8177x7733 picture in 1611 ms, peak memory 678 MB (542 MB more)
# rows: 102 met, 4 missed, 0 without a goal

## bench_elements, condition B
# load average 13.47 11.71 11.85 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_elements
row arrow | B | 1.08 ms | limit sized 2.00 ms | ratio 0.54x | goal <= 1x sized | met
row arrow_hand | B | 2.46 ms | limit sized 2.00 ms | ratio 1.23x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row circle | B | 5.08 ms | limit sized 2.00 ms | ratio 2.54x | goal <= 1x sized | missed: the 120-segment loop is stroked three times (shadow, white rim, colour) with a round join at every vertex, drawn by QPainter on the calling thread into a new picture each frame
row box | B | 1.27 ms | limit sized 2.00 ms | ratio 0.64x | goal <= 1x sized | met
row underline | B | 2.20 ms | limit sized 2.00 ms | ratio 1.10x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row cross | B | 1.10 ms | limit sized 2.00 ms | ratio 0.55x | goal <= 1x sized | met
row check | B | 0.79 ms | limit sized 2.00 ms | ratio 0.39x | goal <= 1x sized | met
row burst | B | 8.07 ms | limit sized 2.00 ms | ratio 4.03x | goal <= 1x sized | missed: the turning star's gradient fill with its outline and three shadow fills, and the outlined word, drawn by QPainter on the calling thread into a new picture each frame
row heart | B | 1.35 ms | limit sized 2.00 ms | ratio 0.67x | goal <= 1x sized | met
row fire | B | 0.71 ms | limit sized 2.00 ms | ratio 0.36x | goal <= 1x sized | met
row laugh | B | 2.03 ms | limit sized 2.00 ms | ratio 1.02x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row skull | B | 2.35 ms | limit sized 2.00 ms | ratio 1.17x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row bolt | B | 1.94 ms | limit sized 2.00 ms | ratio 0.97x | goal <= 1x sized | met
row sparkles | B | 0.61 ms | limit sized 2.00 ms | ratio 0.30x | goal <= 1x sized | met
row hundred | B | 2.01 ms | limit sized 2.00 ms | ratio 1.01x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row exclaim | B | 1.12 ms | limit sized 2.00 ms | ratio 0.56x | goal <= 1x sized | met
row bubble | B | 3.76 ms | limit sized 2.00 ms | ratio 1.88x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row thought | B | 8.71 ms | limit sized 2.00 ms | ratio 4.35x | goal <= 1x sized | missed: the cloud's outline, fill and three shadow fills, and the union of the cloud with the trail of bubbles, which grows and shrinks every frame, drawn by QPainter on the calling thread into a new picture each frame
row label | B | 1.19 ms | limit sized 2.00 ms | ratio 0.59x | goal <= 1x sized | met
row warning | B | 1.35 ms | limit sized 2.00 ms | ratio 0.67x | goal <= 1x sized | met
row crosshair | B | 3.20 ms | limit sized 2.00 ms | ratio 1.60x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row hitmarker | B | 0.59 ms | limit sized 2.00 ms | ratio 0.29x | goal <= 1x sized | met
row headshot | B | 6.09 ms | limit sized 2.00 ms | ratio 3.05x | goal <= 1x sized | missed: the outlined italic word (a round-joined stroke around every glyph curve, then its fill) is most of it, then the banner and its shadows, drawn by QPainter on the calling thread into a new picture each frame
row killfeed | B | 0.52 ms | limit sized 2.00 ms | ratio 0.26x | goal <= 1x sized | met
row health | B | 0.77 ms | limit sized 2.00 ms | ratio 0.38x | goal <= 1x sized | met
row rec | B | 0.54 ms | limit sized 2.00 ms | ratio 0.27x | goal <= 1x sized | met
row live | B | 0.63 ms | limit sized 2.00 ms | ratio 0.31x | goal <= 1x sized | met
row subscribe | B | 1.61 ms | limit sized 2.00 ms | ratio 0.81x | goal <= 1x sized | met
row like | B | 2.29 ms | limit sized 2.00 ms | ratio 1.15x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row bell | B | 1.97 ms | limit sized 2.00 ms | ratio 0.99x | goal <= 1x sized | met
row viewfinder | B | 7.57 ms | limit full-frame 16.00 ms | ratio 0.47x | goal <= 1x full-frame | met
row cinebars | B | 0.79 ms | peer drawbox 7.44 ms | ratio 0.11x | limit full-frame 16.00 ms | ratio 0.05x | goal <= 1x full-frame | met
row bg_gradient | B | 18.81 ms | peer gradients 10.69 ms | ratio 1.76x | limit full-frame 16.00 ms | ratio 1.18x | goal <= 1x full-frame | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row bg_neon | B | 9.43 ms | limit full-frame 16.00 ms | ratio 0.59x | goal <= 1x full-frame | met
row slot | B | 9.85 ms | limit full-frame 16.00 ms | ratio 0.62x | goal <= 1x full-frame | met
row spotlight | B | 5.64 ms | limit full-frame 16.00 ms | ratio 0.35x | goal <= 1x full-frame | met
row highlighter | B | 0.11 ms | limit sized 2.00 ms | ratio 0.05x | goal <= 1x sized | met
row confetti_pop | B | 0.37 ms | limit sized 2.00 ms | ratio 0.18x | goal <= 1x sized | met
row stars | B | 1.90 ms | limit sized 2.00 ms | ratio 0.95x | goal <= 1x sized | met
row progress | B | 0.18 ms | limit sized 2.00 ms | ratio 0.09x | goal <= 1x sized | met
row badge | B | 1.75 ms | limit sized 2.00 ms | ratio 0.88x | goal <= 1x sized | met
row thumbsup | B | 3.35 ms | limit sized 2.00 ms | ratio 1.67x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row eyes | B | 0.90 ms | limit sized 2.00 ms | ratio 0.45x | goal <= 1x sized | met
row crown | B | 4.19 ms | limit sized 2.00 ms | ratio 2.10x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row hearts_rise | B | 0.19 ms | limit sized 2.00 ms | ratio 0.10x | goal <= 1x sized | met
row comment | B | 2.68 ms | limit sized 2.00 ms | ratio 1.34x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row views | B | 1.15 ms | limit sized 2.00 ms | ratio 0.57x | goal <= 1x sized | met
row location | B | 1.89 ms | limit sized 2.00 ms | ratio 0.95x | goal <= 1x sized | met
row victory | B | 6.65 ms | limit sized 2.00 ms | ratio 3.33x | goal <= 1x sized | missed: the outlined word (a round-joined stroke around every glyph curve, then its fill) is most of it, then the ribbon's gradient and three shadow fills, drawn by QPainter on the calling thread into a new picture each frame
row xpbar | B | 2.96 ms | limit sized 2.00 ms | ratio 1.48x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row lives | B | 1.54 ms | limit sized 2.00 ms | ratio 0.77x | goal <= 1x sized | met
row loading | B | 0.53 ms | limit sized 2.00 ms | ratio 0.26x | goal <= 1x sized | met
row combo | B | 4.14 ms | limit sized 2.00 ms | ratio 2.07x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row polaroid | B | 4.03 ms | limit full-frame 16.00 ms | ratio 0.25x | goal <= 1x full-frame | met
row filmstrip | B | 1.63 ms | limit full-frame 16.00 ms | ratio 0.10x | goal <= 1x full-frame | met
row sticky | B | 4.48 ms | limit sized 2.00 ms | ratio 2.24x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row damage | B | 10.93 ms | limit sized 2.00 ms | ratio 5.47x | goal <= 1x sized | missed: every floating number is an outlined word (a round-joined stroke around every glyph curve, then its fill), several at once, drawn by QPainter on the calling thread into a new picture each frame
row minimap | B | 7.31 ms | limit sized 2.00 ms | ratio 3.66x | goal <= 1x sized | missed: the disc's radial gradient and three shadow fills, the clipped grid and the conical sweep behind the beam, drawn by QPainter on the calling thread into a new picture each frame
row ammo | B | 3.68 ms | limit sized 2.00 ms | ratio 1.84x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row objective | B | 6.27 ms | limit sized 2.00 ms | ratio 3.13x | goal <= 1x sized | missed: two outlined words (round-joined strokes around every glyph curve, then their fills), the pulsing rings and the marker's shadows, drawn by QPainter on the calling thread into a new picture each frame
row loot_beam | B | 2.70 ms | limit sized 2.00 ms | ratio 1.35x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row rank | B | 6.22 ms | limit sized 2.00 ms | ratio 3.11x | goal <= 1x sized | missed: six gradient feathers with outlines, the shield's gradient, rim and three shadow fills, and the chevrons, drawn by QPainter on the calling thread into a new picture each frame
row keys | B | 3.50 ms | limit sized 2.00 ms | ratio 1.75x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row button | B | 3.25 ms | limit sized 2.00 ms | ratio 1.63x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row lockon | B | 3.50 ms | limit sized 2.00 ms | ratio 1.75x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row coins | B | 2.04 ms | limit sized 2.00 ms | ratio 1.02x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row bomb | B | 3.49 ms | limit sized 2.00 ms | ratio 1.74x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row trophy | B | 5.69 ms | limit sized 2.00 ms | ratio 2.85x | goal <= 1x sized | missed: the turning rays, the cup's three shadow fills of a united outline, its gradients and strokes, all moving with the bounce, drawn by QPainter on the calling thread into a new picture each frame
row cursor | B | 0.80 ms | limit sized 2.00 ms | ratio 0.40x | goal <= 1x sized | met
row swipe_up | B | 2.25 ms | limit sized 2.00 ms | ratio 1.12x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row chat | B | 2.89 ms | limit sized 2.00 ms | ratio 1.45x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row follower | B | 2.78 ms | limit sized 2.00 ms | ratio 1.39x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row poll | B | 2.60 ms | limit sized 2.00 ms | ratio 1.30x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row censor | B | 3.87 ms | limit sized 2.00 ms | ratio 1.94x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row day | B | 4.12 ms | limit sized 2.00 ms | ratio 2.06x | goal <= 1x sized | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
row time_skip | B | 10.98 ms | limit sized 2.00 ms | ratio 5.49x | goal <= 1x sized | missed: the outlined caption (a round-joined stroke around every glyph curve, then its fill) is most of it, then the clock's strokes, arcs and shadow, drawn by QPainter on the calling thread into a new picture each frame
row anger | B | 1.59 ms | limit sized 2.00 ms | ratio 0.79x | goal <= 1x sized | met
row halo | B | 9.21 ms | limit sized 2.00 ms | ratio 4.60x | goal <= 1x sized | missed: the boiling ring is stroked five times (three glow widths, the line and its core) with round joins, and it changes every eighth of a second, drawn by QPainter on the calling thread into a new picture each frame
row horns | B | 11.13 ms | limit sized 2.00 ms | ratio 5.56x | goal <= 1x sized | missed: each boiling path is stroked five times (three glow widths, the line and its core) with round joins, and the path changes every eighth of a second, drawn by QPainter on the calling thread into a new picture each frame
row heart_pop | B | 9.64 ms | limit sized 2.00 ms | ratio 4.82x | goal <= 1x sized | missed: up to thirty jittered ink dashes, the lines behind five hearts and the hearts, each stroked twice with round caps and joins, drawn by QPainter on the calling thread into a new picture each frame
row vs | B | 28.13 ms | limit full-frame 16.00 ms | ratio 1.76x | goal <= 1x full-frame | missed: vector shapes, gradients and text drawn by QPainter on the calling thread, antialiased, into a new picture each frame
# rows: 38 met, 43 missed, 0 without a goal

## bench_caption_draw, condition B
# load average 13.77 11.84 11.89 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_caption_draw
row whole text, first frame | B | 4.23 ms | peer subtitles 11.54 ms | ratio 0.37x | goal <= 1x peer | met | median of 9 new captions
row whole text, later frames | B | 0.0813 ms | peer subtitles 4.30 ms | ratio 0.02x | goal <= 1x peer | met
row word-timed pop | B | 3.39 ms | limit word-timed budget 4.00 ms | ratio 0.85x | goal <= 1x word-timed budget | met | 720 frames
row word-timed pop, 95th percentile frame | B | 23.49 ms | limit word-timed budget 4.00 ms | ratio 5.87x | goal <= 1x word-timed budget | missed: for the first four frames of each word's pop the other words of its line move by fractions of a pixel every frame, so each is outlined, shadowed and filled afresh at its new place and the spoken one glowed; a kept picture laid down at whole pixels would move them otherwise
row word-timed pop, slowest frame | B | 37.34 ms | limit word-timed budget 4.00 ms | ratio 9.33x | goal <= 1x word-timed budget | missed: the slowest frames are a new caption's first, which lays out all its words and paints each of them, outlined and shadowed, the spoken one glowed, and the pop frames of the 95th percentile
row four tracks | B | 3.26 ms | limit budget 33.33 ms | ratio 0.10x | goal <= 1x budget | met | 720 frames
row four tracks, 95th percentile frame | B | 23.14 ms | limit budget 33.33 ms | ratio 0.69x | goal <= 1x budget | met
row four tracks, slowest frame | B | 31.79 ms | limit budget 33.33 ms | ratio 0.95x | goal <= 1x budget | met
row word-timed pop at 3840x2160 | B | 7.77 ms | limit word-timed budget 4.00 ms | ratio 1.94x | goal none | no goal: the 4K figure is printed for comparison; the goal is the sequence size | 95th percentile 56.3 ms
# rows: 6 met, 2 missed, 1 without a goal

## bench_captions, condition B
# load average 13.97 11.98 11.94 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_captions
# big.srt: 340000 cues, 16.44 MB
row subtitle reader peak memory | B | 145.39 MB | limit file size 16.44 MB | ratio 8.84x | goal <= 10x file size | met | 200000 items; ffmpeg's whole process peaked at 200.0 MB
row readSubtitleFile | B | 550.08 ms | peer ffmpeg -i big.srt -f srt /dev/null 5168.16 ms | ratio 0.11x | goal <= 1x peer | met
row writeSubtitleFile | B | 228.54 ms | limit none | ratio n/a | goal none | no goal: reported; peak growth 28.1 MB
row setSubtitleItemText, 1000 words rewritten as 1000 others | B | 4.94 ms | limit one keystroke 16.00 ms | ratio 0.31x | goal <= 1x one keystroke | met
row setSubtitleItemText, 1000-word caption, one letter typed | B | 1.24 ms | limit one keystroke 16.00 ms | ratio 0.08x | goal <= 1x one keystroke | met
row chooseKeyWords, 10000 items | B | 52.75 ms | limit none | ratio n/a | goal none | no goal: reported: run once per captions pass, not per frame
# rows: 4 met, 0 missed, 2 without a goal

## bench_ui_editors, condition B
# load average 13.51 11.95 11.93 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_ui_editors
row curve view paint 1600x600, 5000 keys + 9 curves | B | 10.43 ms | limit 16 ms 16.00 ms | ratio 0.65x | goal <= 1x 16 ms | met | thread processor time 10.43 ms
row curve view hover | B | 0.29 ms | limit 2 ms 2.00 ms | ratio 0.15x | goal <= 1x 2 ms | met | thread processor time 0.291 ms
row transition preview frame at dpr 1 (296x166) | B | 0.76 ms | limit 33.3333 ms 33.33 ms | ratio 0.02x | goal <= 1x 33.3333 ms | met
row transition preview frame at dpr 2 (592x332) | B | 2.52 ms | limit 33.3333 ms 33.33 ms | ratio 0.08x | goal <= 1x 33.3333 ms | met
# rows: 4 met, 0 missed, 0 without a goal

## bench_ui, condition B
# load average 13.51 11.95 11.93 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_ui
row main window construction (whole) | B | 141.45 ms | limit none | ratio n/a | goal none | no goal: the figure to watch when a panel is added
# phases: caches and playback 0 ms, viewer 20 ms, actions 1 ms, timeline 0 ms, effects 6 ms, transitions and titles 30 ms, stickers, sounds and templates 43 ms, library 7 ms, inspector and panels 11 ms, top bar and docks 5 ms, menus and shortcuts 1 ms
# command search entries: 664
row command search keystroke, slowest of nine queries | B | 26.13 ms | limit one frame 16.00 ms | ratio 1.63x | goal <= 1x one frame | missed: each keystroke scores every entry's words against the query and refills the whole list
row command search, empty query (all menu commands) | B | 8.11 ms | limit one frame 16.00 ms | ratio 0.51x | goal <= 1x one frame | met
# rows: 1 met, 1 missed, 1 without a goal

## bench_ui_kit, condition B
# load average 13.51 11.95 11.93 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_ui_kit
row splash steady frame at dpr 1 | B | 4.44 ms | limit 16 ms tick 16.00 ms | ratio 0.28x | goal <= 1x 16 ms tick | met | best 3.91 ms, processor 7.58 ms
row splash steady frame at dpr 2 | B | 13.67 ms | limit 8 ms 8.00 ms | ratio 1.71x | goal <= 1x 8 ms | missed: the turning mark's wheel and shadow pictures sampled turned on one thread, and the glow's gradient over most of the card, at 4 times the pixels | best 10.37 ms, processor 24.17 ms
row splash steady frame at dpr 4 | B | 41.44 ms | limit 16 ms tick 16.00 ms | ratio 2.59x | goal <= 1x 16 ms tick | missed: the turning mark's wheel and shadow pictures sampled turned on one thread, and the glow's gradient over most of the card, at 16 times the pixels | best 35.91 ms, processor 81.30 ms
row splash opening frame at dpr 1 | B | 10.74 ms | limit 16 ms tick 16.00 ms | ratio 0.67x | goal <= 1x 16 ms tick | met | best 3.61 ms, processor 17.74 ms
row splash opening frame at dpr 2 | B | 30.43 ms | limit 16 ms tick 16.00 ms | ratio 1.90x | goal <= 1x 16 ms tick | missed: the growing mark's blade sprites are painted anew on every frame | best 14.82 ms, processor 50.89 ms
row splash opening frame at dpr 4 | B | 94.97 ms | limit 16 ms tick 16.00 ms | ratio 5.94x | goal <= 1x 16 ms tick | missed: the growing mark's blade sprites are painted anew on every frame | best 41.33 ms, processor 148.56 ms
row all 72 icons as 16 px pixmaps | B | 2.50 ms | limit 16 ms 16.00 ms | ratio 0.16x | goal none | no goal: drawn once per size and cached by the style; 34.7 us per icon
row all 72 icons as 24 px pixmaps | B | 3.54 ms | limit 16 ms 16.00 ms | ratio 0.22x | goal none | no goal: drawn once per size and cached by the style; 49.1 us per icon
row all 72 icons as 32 px pixmaps | B | 5.94 ms | limit 16 ms 16.00 ms | ratio 0.37x | goal none | no goal: drawn once per size and cached by the style; 82.5 us per icon
# rows: 2 met, 4 missed, 3 without a goal

## bench_ui_library, condition B
# load average 12.29 11.75 11.86 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_ui_library
row media bin rebuild, 10000 items, search "c" | B | 4.68 ms | limit one frame 16.00 ms | ratio 0.29x | goal <= 1x one frame | met | worst 5.05 ms
row media bin rebuild, 10000 items, search "cl" | B | 5.14 ms | limit one frame 16.00 ms | ratio 0.32x | goal <= 1x one frame | met | worst 5.38 ms
row media bin rebuild, 10000 items, search "clip 12" | B | 5.87 ms | limit one frame 16.00 ms | ratio 0.37x | goal <= 1x one frame | met | worst 6.56 ms
row media bin rebuild, 10000 items, search "hevc 1080" | B | 6.52 ms | limit one frame 16.00 ms | ratio 0.41x | goal <= 1x one frame | met | worst 6.73 ms
row media bin rebuild, 10000 items, search "" | B | 2.70 ms | limit one frame 16.00 ms | ratio 0.17x | goal <= 1x one frame | met | worst 3.69 ms
row missing-media folder search | B | 104858.11 files/s | limit none | ratio n/a | goal none | no goal: 15 found of 15
# rows: 5 met, 0 missed, 1 without a goal

## bench_media_caches, condition B
# load average 12.29 11.75 11.86 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_media_caches
# source check: testsrc2 1920x1080, 2 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
row posters | B | 2.78 1/s | peer ffmpeg seek+scale 1.73 1/s | ratio 1.60x | goal >= 1x peer | met
row filmstrips | B | 0.56 1/s | peer ffmpeg select/scale/tile 0.52 1/s | ratio 1.08x | goal >= 1x peer | met
row proxy frames | B | 75.52 frames/s | peer ffmpeg scale=-2:540 libx264 veryfast crf 23 g 6 73.31 frames/s | ratio 1.03x | goal >= 0.8x peer | met
row computeWaveform per hour of 48 kHz stereo | B | 4.24 s | peer ffmpeg to 16 kHz f32 + max-of-160 reducer 10.24 s | ratio 0.41x | goal <= 1.2x peer | met
row peakBetween, 1000 columns of a one-hour clip | B | 1.06 ms | limit 2 ms 2.00 ms | ratio 0.53x | goal <= 1x 2 ms | met | checksum 1000.0
# rows: 5 met, 0 missed, 0 without a goal

## bench_media, condition B
# load average 15.35 12.76 12.21 | processors 10 (all processors) | condition B: quality 1 at 1920x1080 | bench_media
# 60 s of noisy 1080p30 H.264 (x264 defaults: group of pictures 250), best of the runs
# source check: testsrc2 1920x1080, 2 frames; at most 1.65 % of pixels equal their left neighbour (limit 2 %): ok
