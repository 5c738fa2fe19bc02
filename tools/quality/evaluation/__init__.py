"""Quality evaluation of ans against its peers: corpus, measures, report."""
