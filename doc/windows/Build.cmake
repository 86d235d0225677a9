# In the zip, with CRLF line ends: the guide as README.txt at the top beside
# Tarnwick.exe, the stand-in's note inside quorvix-standin/.
set(platform windows)
set(guideDir .)
set(standInNoteDir quorvix-standin)
