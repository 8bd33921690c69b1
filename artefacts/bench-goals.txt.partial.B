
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
