"""The sample workbench service: a stand-in for the product's real service."""
