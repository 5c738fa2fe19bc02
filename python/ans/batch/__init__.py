"""Denoising whole collections of sound files on a Dask cluster, resumably.

    from ans.batch import denoise_files
    results = denoise_files(["recordings/"], "denoised/", depth_db=-25.0)

Short files travel in groups, long ones alone; a worker streams each file
through one engine into the output directory, under the input's relative
path, after checking that the input is the one the client listed. The
client appends a line for each finished file to the manifest there, and a
rerun skips the files whose input and output are as recorded. Without a
client, a cluster of local worker processes is started for the run. The
output directory must be on storage every worker shares, under the same
path; a worker that does not see it takes no tasks.

client.py plans and follows a run, task.py is what a worker does, plan.py
lists and groups the files, manifest.py, lease.py, leftovers.py and
progress.py hold the output directory's files and the terminal's view.
"""

from .client import BatchError, BatchResult, denoise_files

__all__ = ["BatchError", "BatchResult", "denoise_files"]
